// Every create and send of the program goes through the submission register:
// a call of a service method that creates a record or sends a submission
// stands in a function that goes through the kit's CreateOnce or the
// coordinator's look-up (sendAgainOnce, submitOnce). The methods are read
// from the services' and states' own headers, so a new one is checked
// without being listed here.

#include "halvo_base/tests/product_sources.h"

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

TEST(SubmissionAudit, EveryCreateAndSendGoesThroughTheRegister)
{
    const QList<std::pair<QString, QString>> sources = productSources();
    // The service methods that create or send, from their headers.
    const QRegularExpression declared(
        uR"(QCoro::Task<[^;{]*>\s+((?:create|add|register|submit|post)[A-Z]\w*|create|add)\s*\()"_qs);
    QSet<QString> methods;
    for (const auto &[relative, text] : sources) {
        if (!relative.endsWith(u".h") || !(relative.contains(u"/services/") || relative.contains(u"/state/")))
            continue;
        for (auto it = declared.globalMatch(text); it.hasNext();)
            methods.insert(it.next().captured(1));
    }
    // Those that are no create or send of a record, each with its reason.
    const QMap<QString, QString> notCreates{
        {u"submitTranscript"_qs, u"the coordinator client records each in its register itself"_qs},
        {u"postChatAnswer"_qs, u"an answer to a question the coordinator asked, keyed by the question"_qs},
        {u"postChatAction"_qs, u"a tap on an action, keyed by the action"_qs},
        {u"postAudioToFleet"_qs, u"a transcription: it stores nothing"_qs},
        {u"postTombstones"_qs, u"the vault's sync of deletions, idempotent by its ids"_qs},
        {u"registerPushToken"_qs, u"the device's push token, replaced by the next"_qs},
        {u"submitReport"_qs, u"the feedback report made as a draft before (createDraftReport)"_qs},
        {u"registerAccount"_qs, u"the vault's sign-up, refused when the account exists"_qs},
        {u"submitTotp"_qs, u"a step of the vault's sign-in"_qs},
    };
    for (auto it = notCreates.begin(); it != notCreates.end(); ++it)
        EXPECT_TRUE(methods.contains(it.key())) << "no longer declared: " << it.key().toStdString();
    EXPECT_GE(methods.size(), 15) << "the services' headers were not read";

    // A function that goes through the register: CreateOnce, the
    // coordinator's look-up, or a ticket of a register held while the
    // submission is underway (the feedback session's draft and screenshots,
    // which no list can be looked in for).
    // (The attention directory's views hand their create to a dialog that
    // is CreateOnce's client.)
    const QRegularExpression throughRegister(
        uR"(\bSubmissionRegister::Ticket\b|\bCreateOnce\b|\bcreateArtifactRecordOnce\s*\(|\bsendAgainOnce\s*\(|\bsubmitOnce\s*\(|\b\w*[cC]reates\.run\s*\(|\bopenCreateDialog\s*\()"_qs);
    // Calls of a name the services share with something local, by file
    // and method, each with its reason.
    const QMap<QString, QString> local{
        {u"halvo_ai_kavra_app/voice/views/chat_voice_composer.cpp: add"_qs, u"a pending attachment, kept here"_qs},
        {u"halvo_ai_kavra_app/startup/halvo_app.cpp: add"_qs,
         u"a staged file kept from a session that ended, put back among the pending attachments"_qs},
        {u"halvo_pluggable_ui/views/toolbox/swiss_qr_scanner_tool.cpp: create"_qs, u"a camera scanner"_qs},
        {u"platform/linux/lazy_media.cpp: create"_qs, u"a media module's object"_qs},
    };
    // Places known to create or send outside it, by file and method: each
    // is still such a place, or this list is out of date.
    const QSet<QString> known{};
    // A create or send that holds its own submission in a register (every
    // definition of the name does): its callers go through it by calling it.
    QMap<QString, bool> holdsItsOwn;
    static const QRegularExpression definedMember(uR"((\w+)::(\w+)\s*\([^;{]*\)\s*(const\s*)?\{)"_qs);
    for (const auto &[relative, text] : sources) {
        if (!relative.endsWith(u".cpp"))
            continue;
        const QString code = codeOf(text);
        for (const auto &[start, end] : functionsOf(code)) {
            const QString function = code.mid(start, end - start);
            const QRegularExpressionMatch defined = definedMember.match(function);
            if (!defined.hasMatch() || !methods.contains(defined.captured(2)))
                continue;
            const QString method = defined.captured(2);
            const bool through = throughRegister.match(function).hasMatch();
            holdsItsOwn[method] = holdsItsOwn.value(method, true) && through;
        }
    }
    QSet<QString> seen;
    QStringList outside;
    const auto calls = [](const QString &function, qsizetype from, const QString &method) {
        const QRegularExpression call(u"(->|\\.)"_qs + QRegularExpression::escape(method) + uR"(\s*\()"_qs);
        return call.match(function, from).hasMatch();
    };
    static const QRegularExpression name(uR"((\w+)\s*\([^()]*(\([^()]*\)[^()]*)*\)\s*(const\s*)?$)"_qs);
    static const QRegularExpression createLike(uR"(^(create|add|register|submit|post)[A-Z]\w*$)"_qs);
    for (const auto &[relative, text] : sources) {
        if (!relative.endsWith(u".cpp"))
            continue;
        const QString code = codeOf(text);
        struct Function
        {
            QString text;
            QString name;
            qsizetype body;
            bool member = false; // a class's own (Class::name)
        };
        QList<Function> functions;
        for (const auto &[start, end] : functionsOf(code)) {
            Function f{code.mid(start, end - start), {}, 0};
            f.body = f.text.indexOf(u'{');
            const QString header = f.text.left(f.body).simplified();
            if (const QRegularExpressionMatch named = name.match(header); named.hasMatch()) {
                f.name = named.captured(1);
                f.member = header.left(named.capturedStart(1)).trimmed().endsWith(u"::"_qs);
            }
            functions.append(f);
        }
        // A file's own helper that creates or sends (handed to a form that
        // goes through the register) is checked where it is used.
        QStringList helpers;
        for (const Function &f : std::as_const(functions)) {
            const bool ownHelper = createLike.match(f.name).hasMatch() && !f.member;
            if (!ownHelper || methods.contains(f.name) || throughRegister.match(f.text).hasMatch())
                continue;
            for (const QString &method : std::as_const(methods)) {
                if (!notCreates.contains(method) && calls(f.text, f.body, method))
                    helpers.append(f.name);
            }
        }
        for (const Function &f : std::as_const(functions)) {
            // A method that creates or sends itself: its callers are checked.
            if (methods.contains(f.name) || helpers.contains(f.name))
                continue;
            if (throughRegister.match(f.text).hasMatch())
                continue;
            QStringList used;
            for (const QString &method : std::as_const(methods)) {
                if (!notCreates.contains(method) && !holdsItsOwn.value(method) && calls(f.text, f.body, method))
                    used.append(method);
            }
            for (const QString &helper : std::as_const(helpers)) {
                if (QRegularExpression(u"\\b"_qs + helper + u"\\b"_qs).match(f.text, f.body).hasMatch())
                    used.append(helper);
            }
            for (const QString &method : std::as_const(used)) {
                const QString place = relative + u": "_qs + method;
                if (local.contains(place) || known.contains(place))
                    seen.insert(place);
                else
                    outside.append(place);
            }
        }
    }
    // A submission to the coordinator is sent by its client alone (the
    // look-up reads the route in the activity).
    for (const auto &[relative, text] : sources) {
        if (!relative.endsWith(u".cpp") || relative == u"halvo_ai_kavra_app/coordinator/services/kavra_api_service.cpp"
            || relative == u"halvo_ai_kavra_app/coordinator/state/send_again.cpp"
            || !text.contains(u"/process-content"_qs))
            continue;
        const QString place = relative + u": /process-content"_qs;
        if (known.contains(place))
            seen.insert(place);
        else
            outside.append(place);
    }
    EXPECT_TRUE(outside.isEmpty()) << "creates or sends outside the submission register:\n"
                                   << outside.join(u'\n').toStdString();
    for (const QString &place : known)
        EXPECT_TRUE(seen.contains(place)) << "no longer outside the register: " << place.toStdString();
    for (auto it = local.begin(); it != local.end(); ++it)
        EXPECT_TRUE(seen.contains(it.key())) << "no longer called there: " << it.key().toStdString();
}
