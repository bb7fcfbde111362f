/*
 * Gives the widget tests a common fixture that opens a SmartForm on a fake platform and works it
 * through simulated clicks and keys. What the form reports to its caller is collected in two
 * vectors for the tests to compare. A test calls open() first, because the other helpers use the
 * form it creates.
 */
#pragma once

#include "halvo_smart_forms/views/form_controls.h"
#include "halvo_smart_forms/views/smart_form.h"
#include "platform/fakes/fake_platform.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace halvo_smart_forms::test_support {

// A shown form with a fake file dialog, recording what reaches its caller.
class FormTest : public ::testing::Test
{
protected:
    // Opening again destroys the previous form, so control pointers taken from it dangle. The
    // recorded changes and submissions are kept and run on into the next form.
    SmartForm &open(const Json &schema, const Json &initial = Json::object(), SmartFormConfig config = {})
    {
        form = std::make_unique<SmartForm>(schema, initial, std::move(config), fake.fileDialogs);
        form->setOnChanged([this](const Json &out) { changes.push_back(out); });
        form->setOnSubmit([this](const Json &out) { submitted.push_back(out); });
        form->setShowSubmitButton(true);
        form->resize(480, form->sizeHint().height());
        form->show();
        return *form;
    }
    SmartForm &open(const char *schema, const char *initial = "{}", SmartFormConfig config = {})
    {
        return open(Json::parse(schema), Json::parse(initial), std::move(config));
    }
    template <typename T = FormControl>
    T *control(const QString &name)
    {
        auto *c = dynamic_cast<T *>(form->control(name));
        // An ASSERT cannot be used in a function that returns a value, so a wrong name or type
        // records a failure and null is returned.
        EXPECT_NE(c, nullptr) << name.toStdString();
        return c;
    }
    void submit() { QTest::mouseClick(form->submitButton(), Qt::LeftButton); }
    // Replaces the text of a single-line control as the user would.
    void type(const QString &name, const QString &text)
    {
        auto *input = control<TextControl>(name)->lineEdit();
        input->selectAll();
        // Typed keys replace the selection, but empty text sends none, so Backspace has to delete
        // it.
        if (text.isEmpty())
            QTest::keyClick(input, Qt::Key_Backspace);
        QTest::keyClicks(input, text);
    }
    // The user leaves the control: the focus goes from it to the submit button.
    void leave(const QString &name)
    {
        // Focus events reach a widget only in the active window; without the wait the control
        // might never notice being left.
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        control(name)->focusInput();
        form->submitButton()->setFocus();
    }
    Json output() const { return form->buildFormOutput(); }

    // Declared before the form, so it is destroyed after it.
    platform::FakePlatform fake;
    std::unique_ptr<SmartForm> form;
    std::vector<Json> changes;
    std::vector<Json> submitted;
};

} // namespace halvo_smart_forms::test_support
