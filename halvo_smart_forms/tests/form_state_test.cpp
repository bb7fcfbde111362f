/*
 * Tests the form's rules without a widget. Validators are functions from a JSON value to an
 * optional message. FormState holds the values by name, runs the validators, decides when a
 * message may be shown, and applies the transformers when it saves. Fields keep the order in which
 * they are registered, and that order decides which wrong field gets the focus.
 */
#include "halvo_smart_forms/state/form_state.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace halvo_smart_forms;
namespace v = halvo_smart_forms::validators;

TEST(Validators, MessagesAndEmptyValues)
{
    // A row passes when its error is nullopt. required refuses null, blank text and an empty array
    // but accepts false, while checked refuses false. Limits are inclusive: max(2.5) takes "2.5"
    // and refuses "3". A pattern need not cover the whole text, so b+ is found in "abbc"; a
    // pattern that does not compile lets "x" pass.
    const struct
    {
        Validator check;
        Json value;
        // A chain returns the message of the check that fails first: compose on "ab" passes
        // required and stops at minLength(3). skipEmpty accepts "" before its email check can
        // refuse it.
        std::optional<QString> error;
    } cases[] = {
        {v::required(), Json(), u"This field cannot be empty."_qs},
        {v::required(), Json("  "), u"This field cannot be empty."_qs},
        {v::required(), Json::array(), u"This field cannot be empty."_qs},
        {v::required(), Json(false), std::nullopt},
        {v::numeric(), Json("abc"), u"Value must be numeric."_qs},
        {v::numeric(), Json("-2.5"), std::nullopt},
        {v::integer(), Json("2.5"), u"Value must be an integer."_qs},
        {v::min(0), Json("-1"), u"Value must be greater than or equal to 0."_qs},
        {v::min(0), Json("0"), std::nullopt},
        {v::max(2.5), Json("2.5"), std::nullopt},
        {v::max(2.5), Json("3"), u"Value must be less than or equal to 2.5."_qs},
        // Length and pattern checks fail an empty value too.
        {v::minLength(3), Json(""), u"Value must have a length greater than or equal to 3."_qs},
        {v::maxLength(2), Json("abc"), u"Value must have a length less than or equal to 2."_qs},
        {v::match(u"b+"_qs), Json("abbc"), std::nullopt},
        {v::match(u"^b"_qs), Json("abc"), u"Value does not match pattern."_qs},
        {v::match(u"^b"_qs), Json(), u"Value does not match pattern."_qs},
        {v::match(u"(unclosed"_qs), Json("x"), std::nullopt},
        {v::email(), Json("a@b.example"), std::nullopt},
        {v::email(), Json("a@b"), u"This field requires a valid email address."_qs},
        {v::url(), Json("https://example.org/x?y=1"), std::nullopt},
        {v::url(), Json("example.org"), std::nullopt},
        {v::url(), Json("not a url"), u"This field requires a valid URL address."_qs},
        {v::equal(Json("x")), Json("y"), u"This field value must be equal to x."_qs},
        {v::checked(u"This field is required"_qs), Json(false), u"This field is required"_qs},
        {v::skipEmpty({v::email()}), Json(""), std::nullopt},
        {v::skipEmpty({v::numeric(), v::min(0)}), Json("abc"), u"Value must be numeric."_qs},
        {v::compose({v::required(), v::minLength(3)}), Json("ab"),
         u"Value must have a length greater than or equal to 3."_qs},
    };
    int row = 0;
    // The row number, counted from 0, identifies a failure, since a validator has no readable text
    // form.
    for (const auto &c : cases)
        EXPECT_EQ(c.check(c.value), c.error) << "row " << row++;
}

TEST(FormState, ShowsAMessageOnceTheFieldWasLeftOrTheFormCheckedAndKeepsRegistrationOrder)
{
    FormState form;
    QSignalSpy changed(&form, &FormState::valueChanged);
    QStringList focused;
    // "b" is registered before "a" so that registration order and alphabetical order differ. It
    // has no transformer, so its value is saved as it stands.
    form.registerField(u"b"_qs, {Json(), v::required(), {}, [&] { focused << u"b"_qs; }});
    form.registerField(u"a"_qs, {Json("5"), v::numeric(), [](const Json &x) { return Json(jsonText(x).toInt()); },
                                 [&] { focused << u"a"_qs; }});
    // Registering a field sets its initial value without sending valueChanged.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(form.error(u"b"_qs));

    // A change shows no message of a field not left yet.
    form.setValue(u"a"_qs, Json("x"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(form.error(u"b"_qs));
    EXPECT_FALSE(form.error(u"a"_qs));
    form.markTouched(u"a"_qs);
    EXPECT_EQ(form.error(u"a"_qs), u"Value must be numeric.");
    EXPECT_FALSE(form.error(u"b"_qs));
    form.setValue(u"a"_qs, Json("x"));
    // Setting the value a field already has is no change, so no second signal is sent.
    EXPECT_EQ(changed.count(), 1);

    // Both fields are wrong here, yet one focus callback runs: that of "b", the first registered.
    EXPECT_FALSE(form.validateAndFocus());
    EXPECT_EQ(focused, QStringList{u"b"_qs});
    EXPECT_EQ(form.firstInvalid(), u"b");

    // Saved values are what the output reads, after the transformers.
    EXPECT_EQ(halvo_base::dumpJson(form.savedValues()), R"({"b":null,"a":5})");
    // "a" was still saved as 5, from its initial "5", although its value had become "x". Had the
    // change been saved, toInt() would have turned "x" into 0.
    form.setValue(u"a"_qs, Json("7"));
    form.setValue(u"b"_qs, Json("set"));
    // The new values reach savedValues() through this call, which turns the text "7" into the
    // number 7.
    form.save();
    EXPECT_EQ(halvo_base::dumpJson(form.savedValues()), R"({"b":"set","a":7})");
    EXPECT_TRUE(form.validate());
}

TEST(FormState, WithoutAutovalidationOnlyAnExplicitCheckShowsMessages)
{
    FormState form(AutovalidateMode::disabled);
    form.registerField(u"a"_qs, {Json(), v::required(), {}, {}});
    form.setValue(u"a"_qs, Json(""));
    // Null and "" both fail required, so the field is wrong at this point and its message is
    // merely held back until validate() runs.
    EXPECT_FALSE(form.error(u"a"_qs));
    EXPECT_FALSE(form.validate());
    EXPECT_TRUE(form.error(u"a"_qs));
}
