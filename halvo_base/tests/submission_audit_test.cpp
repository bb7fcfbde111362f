// Every create and send of the program goes through the submission register:
// a call of a service method that sends something stands in a function that
// goes through the kit's CreateOnce or the coordinator's look-up
// (sendAgainOnce, submitOnce), or is named below with its reason. A method
// sends by what it does, whatever it is called: a service client's method
// that makes a request with a body or a DELETE (its verb written out), and
// every method of the services and states that calls one of those.

#include "halvo_base/tests/product_sources.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using audit::productSources;

namespace {

// The code of a file with its comments and the insides of its literals
// blanked (same length), so that braces and names in them count for nothing.
QString codeOf(const QString &text)
{
    QString code = text;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        const QChar next = i + 1 < code.size() ? code.at(i + 1) : QChar();
        if (c == u'/' && (next == u'/' || next == u'*')) {
            const qsizetype stop = next == u'/' ? code.indexOf(u'\n', i) : code.indexOf(u"*/"_qs, i) + 2;
            const qsizetype to = stop < (next == u'/' ? 0 : 2) ? code.size() : stop;
            for (qsizetype j = i; j < to; ++j) {
                if (code.at(j) != u'\n')
                    code[j] = u' ';
            }
            i = to - 1;
        } else if (c == u'"' || c == u'\'') {
            qsizetype j = i + 1;
            for (; j < code.size() && code.at(j) != c && code.at(j) != u'\n'; ++j) {
                if (code.at(j) == u'\\' && j + 1 < code.size())
                    code[j++] = u' ';
                code[j] = u' ';
            }
            i = j;
        }
    }
    return code;
}

// The top-level blocks of blanked code that are not namespaces: [header
// start, body end) of each function.
QList<std::pair<qsizetype, qsizetype>> functionsOf(const QString &code)
{
    static const QRegularExpression namespaceHeader(uR"(\bnamespace\b|\bextern\s*"\s*"\s*$)"_qs);
    QList<std::pair<qsizetype, qsizetype>> functions;
    int depth = 0;
    qsizetype headerStart = 0;
    qsizetype start = -1;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (depth == 0 && (c == u';' || c == u'}'))
            headerStart = i + 1;
        if (c == u'{') {
            if (depth == 0) {
                if (namespaceHeader.match(code.mid(headerStart, i - headerStart)).hasMatch()) {
                    headerStart = i + 1;
                    continue; // a namespace's body is still the top level
                }
                start = headerStart;
            }
            ++depth;
        } else if (c == u'}' && depth > 0) {
            if (--depth == 0 && start >= 0) {
                functions.append({start, i + 1});
                start = -1;
                headerStart = i + 1;
            }
        }
    }
    return functions;
}

} // namespace

namespace {

// One source file as the audit reads it.
struct Source
{
    QString relative;
    QString text;
    QString code; // blanked
};

// A function of a source: its blanked text, its raw text, its name, where
// its body starts, and whether it is a class's own (Class::name).
struct Function
{
    const Source *source = nullptr;
    QString code;
    QString raw;
    QString name;
    qsizetype body = 0;
    bool member = false;
};

// The services' and states' layer, where sends are made and passed on.
bool inServiceLayer(const QString &relative)
{
    return (relative.contains(u"/services/") || relative.contains(u"/state/")) && !relative.startsWith(u"halvo_log/");
}

struct SendingMethod
{
    QString name;
    QString definedIn; // the .cpp
    bool member = false;
    bool holdsItsOwn = false; // goes through the register itself
    QString how;              // the verb, or the send it calls
};

const QRegularExpression &throughRegister()
{
    // CreateOnce, DecideOnce and the kit's deleteOnce, the coordinator's look-up,
    // or a ticket of a register held
    // while the submission is underway (the feedback session's draft and
    // screenshots, which no list can be looked in for). (The attention
    // directory's views hand their create to a dialog that is CreateOnce's
    // client.)
    static const QRegularExpression through(
        uR"(\bSubmissionRegister::Ticket\b|\bCreateOnce\b|\bDecideOnce\b|\bdeleteOnce(?:Through)?\s*\(|\bcreateArtifactRecordOnce\s*\(|\bsendAgainOnce\s*\(|\bsubmitOnce\s*\(|\b\w*[cC]reates\.run\s*\(|\bopenCreateDialog\s*\()"_qs);
    return through;
}

// What the audit finds: the sending methods, and the places outside the
// register ("file: method") with the functions they stand in.
struct Findings
{
    QList<SendingMethod> methods;
    QMap<QString, QStringList> outside;
    bool sends(const QString &name) const
    {
        return std::any_of(methods.begin(), methods.end(), [&](const SendingMethod &m) { return m.name == name; });
    }
};

Findings auditSubmissions(const QList<std::pair<QString, QString>> &files)
{
    QList<Source> sources;
    QHash<QString, const Source *> byPath;
    sources.reserve(files.size());
    for (const auto &[relative, text] : files)
        sources.append({relative, text, codeOf(text)});
    for (const Source &source : std::as_const(sources))
        byPath.insert(source.relative, &source);
    // The headers a file includes, with those its own header includes.
    static const QRegularExpression include(uR"re(#include\s+"([^"]+)")re"_qs);
    QHash<QString, QSet<QString>> includes;
    for (const Source &source : std::as_const(sources)) {
        for (auto it = include.globalMatch(source.text); it.hasNext();)
            includes[source.relative].insert(it.next().captured(1));
    }
    // Seen from a file: its includes, its own header's, and theirs.
    const QHash<QString, QSet<QString>> direct = includes;
    for (const Source &source : std::as_const(sources)) {
        QSet<QString> &seen = includes[source.relative];
        if (source.relative.endsWith(u".cpp"))
            seen += direct.value(source.relative.chopped(4) + u".h"_qs);
        for (const QString &header : QSet<QString>(seen))
            seen += direct.value(header);
    }

    static const QRegularExpression name(
        uR"((\w+)\s*\([^()]*(\([^()]*\)[^()]*)*\)\s*(const\s*)?(noexcept\s*)?(->\s*[\w:<>, ]+\s*)?$)"_qs);
    QList<Function> functions;
    for (const Source &source : std::as_const(sources)) {
        if (!source.relative.endsWith(u".cpp"))
            continue;
        for (const auto &[start, end] : functionsOf(source.code)) {
            Function f{&source, source.code.mid(start, end - start), source.text.mid(start, end - start)};
            f.body = f.code.indexOf(u'{');
            const QString header = f.code.left(f.body).simplified();
            if (const QRegularExpressionMatch named = name.match(header); named.hasMatch()) {
                f.name = named.captured(1);
                f.member = header.left(named.capturedStart(1)).trimmed().endsWith(u"::"_qs);
            }
            functions.append(f);
        }
    }

    Findings found;
    QSet<QString> known; // name and file
    const auto add = [&](const Function &f, QString how) {
        if (known.contains(f.name + u'|' + f.source->relative))
            return false;
        known.insert(f.name + u'|' + f.source->relative);
        found.methods.append({f.name, f.source->relative, f.member,
                              throughRegister().match(f.code, f.body).hasMatch(), std::move(how)});
        return true;
    };
    // A request with a body, or a DELETE: its verb written out (not one
    // compared with).
    static const QRegularExpression verb(uR"re((?<![=!]=)(?<![=!]=\s)"(POST|PUT|PATCH|DELETE)")re"_qs);
    for (const Function &f : std::as_const(functions)) {
        if (inServiceLayer(f.source->relative) && !f.name.isEmpty()) {
            if (const QRegularExpressionMatch sent = verb.match(f.raw, f.body); sent.hasMatch())
                add(f, sent.captured(1));
        }
    }
    // The headers that declare a method: its class's own, and an interface
    // its class's files include that declares it virtual.
    QHash<QString, QSet<QString>> declaring;
    const auto headersOf = [&](const SendingMethod &m) -> const QSet<QString> & {
        const QString key = m.name + u'|' + m.definedIn;
        if (const auto it = declaring.constFind(key); it != declaring.constEnd())
            return *it;
        const QString own = m.definedIn.chopped(4) + u".h"_qs;
        QSet<QString> headers{own};
        const QRegularExpression virtualOne(u"\\bvirtual\\b[^;{}]*\\b"_qs + m.name + u"\\s*\\("_qs);
        for (const QString &header : includes.value(m.definedIn) + includes.value(own)) {
            if (const Source *declared = byPath.value(header); declared && virtualOne.match(declared->code).hasMatch())
                headers.insert(header);
        }
        return declaring[key] = headers;
    };
    // The sending methods `f` calls: a member by `->name(` or `.name(` where
    // `f`'s file sees its class, a file's own helper by its name there.
    const auto sendsCalled = [&](const Function &f) {
        QList<const SendingMethod *> called;
        const QString &relative = f.source->relative;
        for (const SendingMethod &m : std::as_const(found.methods)) {
            if (m.name == f.name && m.definedIn == relative)
                continue;
            if (m.member) {
                if (m.definedIn != relative && !headersOf(m).intersects(includes.value(relative)))
                    continue;
                const QRegularExpression call(u"(->|\\.)\\s*"_qs + m.name + uR"(\s*\()"_qs);
                if (call.match(f.code, f.body).hasMatch())
                    called.append(&m);
            } else if (m.definedIn == relative) {
                const QRegularExpression call(uR"((?<![\w.>]))"_qs + m.name + uR"(\s*\()"_qs);
                if (call.match(f.code, f.body).hasMatch())
                    called.append(&m);
            }
        }
        return called;
    };
    // What the services and states make of a send is a send: passed on
    // until nothing more is found. One that holds its own submission in a
    // register is checked where it is, and its callers go through it.
    for (bool more = true; more;) {
        more = false;
        for (const Function &f : std::as_const(functions)) {
            if (!inServiceLayer(f.source->relative) || f.name.isEmpty())
                continue;
            for (const SendingMethod *m : sendsCalled(f)) {
                if (!m->holdsItsOwn && add(f, m->name)) {
                    more = true;
                    break;
                }
            }
        }
    }
    // Every other function that calls a send goes through the register.
    for (const Function &f : std::as_const(functions)) {
        if (inServiceLayer(f.source->relative) || throughRegister().match(f.code, f.body).hasMatch())
            continue;
        for (const SendingMethod *m : sendsCalled(f)) {
            if (!m->holdsItsOwn)
                found.outside[f.source->relative + u": "_qs + m->name].append(f.name);
        }
    }
    return found;
}

// Sends outside the register, by file and method, each with its reason.
QMap<QString, QString> justifiedSends()
{
    const std::vector<std::pair<QString, QStringList>> reasons{
        {u"a decision on a record that exists (acknowledge, resolve, approve, deny, delete, revoke, a switch, a "
         u"regeneration, a cancel): the page's guard holds it once while it runs and it adds no record; the "
         u"gateway's and the feedback settings' go through DecideOnce in a helper of their page that this audit "
         u"does not follow, the others are not yet looked up after an unknown outcome"_qs,
         {u"attention_admin/views/critical_alerts_view.cpp: acknowledge"_qs,
          u"attention_admin/views/critical_alerts_view.cpp: resolve"_qs,
          u"attention_admin/views/inbox_view.cpp: acknowledge"_qs, u"attention_admin/views/inbox_view.cpp: resolve"_qs,
          u"feedback_admin/views/settings_screen.cpp: deleteAllowedUser"_qs,
          u"feedback_admin/views/settings_screen.cpp: deleteWebhook"_qs,
          u"gateway_admin/views/agents_screen.cpp: deleteAgent"_qs,
          u"gateway_admin/views/agents_screen.cpp: toggleActive"_qs, u"gateway_admin/views/grants_screen.cpp: revoke"_qs,
          u"gateway_admin/views/pending_agents_banner.cpp: approve"_qs,
          u"gateway_admin/views/pending_agents_banner.cpp: reject"_qs,
          u"gateway_admin/views/services_screen.cpp: deleteService"_qs,
          u"halvo_ai_kavra_app/users/views/user_list_screen.cpp: deactivateUser"_qs,
          u"halvo_ai_kavra_app/users/views/user_list_screen.cpp: patchUser"_qs,
          u"halvo_ai_kavra_app/vault/kavra_app_credential_grants_provider.cpp: approveCredentialGrant"_qs,
          u"halvo_ai_kavra_app/vault/kavra_app_credential_grants_provider.cpp: denyCredentialGrant"_qs,
          u"halvo_ai_kavra_app/home/views/knowledge_packs.cpp: regenerateKnowledgePack"_qs,
          u"halvo_ai_kavra_app/voice/views/driving_mode.cpp: cancelJob"_qs,
          u"pwd_admin/views/agent_vault_body.cpp: decideAgentVaultRequest"_qs,
          u"pwd_admin/views/agent_vault_body.cpp: markAgentVaultSecretRotated"_qs}},
        {u"a change of a record that exists, sent as its values: a second arrival sets the same"_qs,
         {u"attention_admin/views/attention_profile_views.cpp: updateMyAvailability"_qs,
          u"attention_admin/views/attention_profile_views.cpp: updateMyPreferences"_qs,
          u"feedback_admin/views/report_detail.cpp: updateReportStatus"_qs,
          u"gateway_admin/views/services_screen.cpp: update"_qs,
          u"halvo_ai_kavra_app/artifacts/views/todo_edit_screen.cpp: patchTodo"_qs,
          u"halvo_ai_kavra_app/users/views/permission_matrix_screen.cpp: savePermissionMatrix"_qs,
          u"halvo_ai_kavra_app/users/views/user_form_screen.cpp: patchUser"_qs,
          u"halvo_ai_kavra_app/users/views/user_form_screen.cpp: changeUserPassword"_qs,
          u"halvo_ai_kavra_app/users/views/user_form_screen.cpp: setUserPassword"_qs,
          u"halvo_pwd_manager/views/pwd_settings_page.cpp: updatePolicy"_qs,
          u"log_admin/views/log_connections_page.cpp: edit"_qs,
          u"pwd_admin/views/agent_vault_body.cpp: updateAgentVaultSecretMeta"_qs,
          u"pwd_admin/views/vault_connections_page.cpp: edit"_qs,
          u"pwd_admin/views/vault_connections_page.cpp: updateSavedEmail"_qs}},
        {u"a step of a sign-in or of the account's own keys, refused or answered anew when repeated"_qs,
         {u"halvo_ai_kavra_app/auth/auth_gate_controller.cpp: login"_qs,
          u"halvo_feedback/views/feedback_login_dialog.cpp: requestCode"_qs,
          u"halvo_feedback/views/feedback_login_dialog.cpp: verifyCode"_qs,
          u"halvo_feedback/views/halvo_feedback_overlay.cpp: tryHalvoAuth"_qs,
          u"halvo_pwd_manager/views/change_password_dialog.cpp: changeMasterPassword"_qs,
          u"halvo_pwd_manager/views/pwd_login_screen.cpp: registerAccount"_qs,
          u"halvo_pwd_manager/views/pwd_login_screen.cpp: submitTotp"_qs,
          u"halvo_pwd_manager/views/pwd_login_screen.cpp: unlock"_qs,
          u"halvo_pwd_manager/views/pwd_settings_page.cpp: changeEmail"_qs,
          u"halvo_pwd_manager/views/pwd_settings_page.cpp: totpConfirm"_qs,
          u"halvo_pwd_manager/views/pwd_settings_page.cpp: totpDisable"_qs,
          u"halvo_pwd_manager/views/pwd_settings_page.cpp: totpSetup"_qs,
          u"pwd_admin/views/agent_vault_body.cpp: refresh"_qs,
          u"pwd_admin/views/require_unlocked_vault.cpp: unlock"_qs}},
        {u"stores nothing, or one thing by its key: a transcription, an attention entry seen, the device's push "
         u"token, audio filed under its digest"_qs,
         {u"halvo_ai_kavra_app/voice/views/pending_voice_items_screen.cpp: transcribe"_qs,
          u"halvo_ai_kavra_app/voice/views/recording_screen.cpp: transcribe"_qs,
          u"halvo_ai_kavra_app/notifications/attention_inbox_service.cpp: ackAttention"_qs,
          u"halvo_ai_kavra_app/notifications/push_notification_service.cpp: registerPushToken"_qs,
          u"halvo_ai_kavra_app/voice/views/driving_mode.cpp: uploadAudioForR2"_qs}},
        {u"an upload to a path it names, overwritten there: a second arrival replaces the same file"_qs,
         {u"halvo_ai_kavra_app/agents/views/screen_agent_screen.cpp: flushUploads"_qs,
          u"halvo_ai_kavra_app/startup/halvo_app.cpp: flushUploads"_qs,
          u"halvo_ai_kavra_app/startup/long_press_feedback_sender.cpp: uploadExchangeFile"_qs,
          u"halvo_ai_kavra_app/settings/views/webview_capture_screen.cpp: uploadExchangeFile"_qs,
          u"kavra_admin/views/tmux_pane_view.cpp: uploadExchangeFile"_qs}},
        {u"a command typed into a terminal: no look-up can tell whether it ran, so after an unknown outcome the "
         u"pane asks before it goes again (\u201cSend anyway\u201d)"_qs,
         {u"kavra_admin/views/tmux_pane_view.cpp: sendCommand"_qs, u"kavra_admin/views/tmux_view_helpers.cpp: sendCommand"_qs,
          u"halvo_ai_kavra_app/startup/gateway_rejection_report.cpp: sendCommand"_qs}},
        {u"a create handed to the create dialog, which runs it through CreateOnce"_qs,
         {u"attention_admin/views/attention_directory_views.cpp: create"_qs}},
        {u"the feedback report made as a draft before, whose create holds a ticket"_qs,
         {u"halvo_feedback/views/review_screen.cpp: submit"_qs}},
        {u"an answer to an agent's outbox message, keyed by the message: answered, it leaves the outbox; the "
         u"sheet holds it once while it runs, not yet across a sheet opened again"_qs,
         {u"halvo_ai_kavra_app/agents/views/outbox_sheet.cpp: handleOutboxMessage"_qs}},
        {u"the chat history's line of a hand-off the coordinator took, written once and not sent again on a "
         u"failure (beside it a list's own append)"_qs,
         {u"halvo_ai_kavra_app/agents/views/last_interactions_screen.cpp: append"_qs}},
        {u"a test grant made by hand from the debug menu"_qs,
         {u"halvo_ai_kavra_app/vault/kavra_app_credential_grants_provider.cpp: requestCredentialGrant"_qs}},
        {u"a name the services share with something local: a list's append, add or remove, the recent entities' "
         u"record of a visit (a preference, replaced by the next)"_qs,
         {u"halvo_ai_kavra_app/agents/models/operator_activity.cpp: append"_qs,
          u"halvo_ai_kavra_app/startup/halvo_app.cpp: add"_qs,
          u"halvo_ai_kavra_app/agents/views/screen_agent_documents_tab.cpp: append"_qs,
          u"halvo_ai_kavra_app/settings/views/vault_picker_sheet.cpp: remove"_qs,
          u"halvo_ai_kavra_app/settings/views/webview_capture_screen.cpp: remove"_qs,
          u"halvo_ai_kavra_app/startup/halvo_app.cpp: remove"_qs,
          u"halvo_ai_kavra_app/voice/views/chat_voice_composer.cpp: add"_qs,
          u"halvo_ai_kavra_app/studio/views/artifact_type_overview_screen.cpp: record"_qs,
          u"halvo_ai_kavra_app/studio/views/entity_detail_screen.cpp: record"_qs,
          u"halvo_ai_kavra_app/studio/views/entity_list_screen.cpp: record"_qs}},
    };
    QMap<QString, QString> justified;
    for (const auto &[reason, places] : reasons) {
        for (const QString &place : places) {
            EXPECT_FALSE(justified.contains(place)) << "named twice: " << place.toStdString();
            justified.insert(place, reason);
        }
    }
    return justified;
}

} // namespace

// A send that does not say what it is in its name is found by what it does:
// a request with a body, a DELETE, or a call of such a method, passed on
// through the services; a caller that holds it in the register passes, as
// one of a send that holds its own.
TEST(SubmissionAudit, FindsASendByWhatItDoes)
{
    const QList<std::pair<QString, QString>> planted{
        {u"shop/services/shop_client.h"_qs, uR"(
#include "platform/net/http.h"
class ShopClient {
public:
    QCoro::Task<Json> pushBasket(Json basket) const;
    QCoro::Task<void> dropBasket(QString id) const;
    QCoro::Task<Json> basket(QString id) const;
    QCoro::Task<void> noteSeen(QString id) const;
    QCoro::Task<Json> send(QByteArray verb, QString path, std::optional<Json> body) const;
};
)"_qs},
        {u"shop/services/shop_client.cpp"_qs, uR"(
#include "shop/services/shop_client.h"
QCoro::Task<Json> ShopClient::send(QByteArray verb, QString path, std::optional<Json> body) const
{
    if (verb == "POST" && !body)
        body = Json::object();
    co_return co_await exchange(verb, path, body);
}
QCoro::Task<Json> ShopClient::pushBasket(Json basket) const
{
    return send("PUT", u"/basket"_qs, basket);
}
QCoro::Task<void> ShopClient::dropBasket(QString id) const
{
    co_await send("DELETE", u"/basket/"_qs + id, std::nullopt);
}
QCoro::Task<Json> ShopClient::basket(QString id) const
{
    return send("GET", u"/basket/"_qs + id, std::nullopt);
}
QCoro::Task<void> ShopClient::noteSeen(QString id) const
{
    SubmissionRegister::Ticket ticket = m_seen.begin(id, id);
    co_await send("POST", u"/seen"_qs, std::nullopt);
    ticket.settle(SubmissionRegister::State::stored);
}
)"_qs},
        {u"shop/state/basket_state.h"_qs, uR"(
#include "shop/services/shop_client.h"
)"_qs},
        {u"shop/state/basket_state.cpp"_qs, uR"(
#include "shop/state/basket_state.h"
QCoro::Task<void> BasketState::keep(Json basket)
{
    co_await m_client->pushBasket(basket);
}
)"_qs},
        {u"shop/views/basket_page.cpp"_qs, uR"(
#include "shop/state/basket_state.h"
void BasketPage::onKeep()
{
    runDetached(m_state->keep(m_basket));
}
void BasketPage::onEmpty()
{
    runDetached(m_client->dropBasket(m_id));
}
void BasketPage::onShow()
{
    runDetached(m_client->basket(m_id));
    runDetached(m_client->noteSeen(m_id));
    m_lines.append(m_basket); // a list's own append
}
void BasketPage::onSave()
{
    m_creates.run(m_client->pushBasket(m_basket));
}
)"_qs},
    };
    const Findings found = auditSubmissions(planted);
    for (const char *sending : {"pushBasket", "dropBasket", "keep", "noteSeen"})
        EXPECT_TRUE(found.sends(QString::fromLatin1(sending))) << sending;
    for (const char *reading : {"basket", "send"})
        EXPECT_FALSE(found.sends(QString::fromLatin1(reading))) << reading;
    EXPECT_EQ(found.outside.keys(), (QStringList{u"shop/views/basket_page.cpp: dropBasket"_qs,
                                                 u"shop/views/basket_page.cpp: keep"_qs}));
}

TEST(SubmissionAudit, EveryCreateAndSendGoesThroughTheRegister)
{
    const Findings found = auditSubmissions(productSources());
    EXPECT_GE(found.methods.size(), 80) << "the service clients were not read";
    for (const char *sending : {"sendCommand", "uploadExchangeFile", "putVault", "requestCredentialGrant",
                                "handleOutboxMessage", "deleteDefinition", "approve", "createGrant"})
        EXPECT_TRUE(found.sends(QString::fromLatin1(sending))) << "not found sending: " << sending;

    // Places outside the register, by file and method, each with its reason.
    // Each is still such a place, or this list is out of date.
    const QMap<QString, QString> justified = justifiedSends();
    QStringList outside;
    for (auto it = found.outside.begin(); it != found.outside.end(); ++it) {
        if (!justified.contains(it.key()))
            outside.append(it.key() + u" (in "_qs + it.value().join(u", "_qs) + u')');
    }
    EXPECT_TRUE(outside.isEmpty()) << "sends outside the submission register:\n"
                                   << outside.join(u'\n').toStdString();
    for (auto it = justified.begin(); it != justified.end(); ++it)
        EXPECT_TRUE(found.outside.contains(it.key())) << "no longer outside the register: " << it.key().toStdString();

    // A submission to the coordinator is sent by its client alone (the
    // look-up reads the route in the activity).
    QStringList elsewhere;
    for (const auto &[relative, text] : productSources()) {
        if (relative.endsWith(u".cpp") && relative != u"halvo_ai_kavra_app/coordinator/services/kavra_api_service.cpp"
            && relative != u"halvo_ai_kavra_app/coordinator/state/send_again.cpp"
            && text.contains(u"/process-content"_qs))
            elsewhere.append(relative);
    }
    EXPECT_TRUE(elsewhere.isEmpty()) << "submissions to the coordinator sent elsewhere:\n"
                                     << elsewhere.join(u'\n').toStdString();
}
