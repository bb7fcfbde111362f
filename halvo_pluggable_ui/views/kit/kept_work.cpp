/*
 * Writes unsaved work to a private file and later brings it back. Keeping gathers the register's
 * items and the text typed into open dialogs as entries of one shape, told apart by the prefix of
 * their keys. Restoring hands each entry to a restorer or puts it back in the register, where a
 * dialog's text waits until a dialog of that name is shown. The summary made while keeping is what
 * keptWorkWords turns into the message for the user.
 */
#include "halvo_pluggable_ui/views/kit/kept_work.h"

#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/unsaved_work.h"
#include "halvo_log/services/error_reporter.h"
#include "platform/private_files.h"

#include <QApplication>
#include <QDataStream>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace halvo_pluggable_ui {

namespace {

// The file holds this number, the route and the entries, in that order; the writer and the reader
// must change together.
constexpr quint32 kMagic = 0x4b575231; // "KWR1"
// Marks an entry as a dialog's text, with the dialog's object name after it. Both keeping and
// restoring go by it, so a page's key must not start with it.
const QString kDialogPrefix = QStringLiteral("dialog:");
const QString kLog = QStringLiteral("kit.kept_work");

// Rich text is read as plain text, without its formatting; any other kind of widget gives a null
// string.
QString fieldText(const QWidget *field)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(field))
        return line->text();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(field))
        return plain->toPlainText();
    if (const auto *rich = qobject_cast<const QTextEdit *>(field))
        return rich->toPlainText();
    return {};
}

// Puts `text` into an empty field, as typed.
void fillField(QWidget *field, const QString &text)
{
    // What the dialog has already put into the field wins over the kept text.
    if (!fieldText(field).isEmpty())
        return;
    if (auto *line = qobject_cast<QLineEdit *>(field))
        line->setText(text);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
        plain->setPlainText(text);
    else if (auto *rich = qobject_cast<QTextEdit *>(field))
        rich->setPlainText(text);
    else
        return;
    // Setting text from code does not count as an edit (QLineEdit::setText clears its modified
    // flag), so the field is marked by hand.
    markAsTyped(field);
}

QVariantMap keptEntry(const QString &key, const QString &pageName, const QString &pageTitle, PageLanguage language,
                      const QVariant &kept)
{
    // The language is stored as a number, so reordering PageLanguage would change the meaning of
    // files already written.
    return QVariantMap{{u"key"_qs, key},
                       {u"pageName"_qs, pageName},
                       {u"pageTitle"_qs, pageTitle},
                       {u"language"_qs, int(language)},
                       {u"kept"_qs, kept}};
}

// The text kept of dialogs goes back into the dialog of the same name when
// it is next shown in the shell's window; until then it is an item of the
// register, which a way out asks about.
class KeptDialogText final : public QObject
{
public:
    // A child of the register, so it goes when the register does. The filter sits on the
    // application because the dialogs do not exist yet when the text is held.
    KeptDialogText(UnsavedWork &work)
        : QObject(&work)
        , m_work(&work)
    {
        qApp->installEventFilter(this);
    }

    // Text held again under the same name replaces the earlier one.
    void hold(const QString &dialogName, const QVariantMap &fields) { m_fields.insert(dialogName, fields); }
    void forget(const QString &dialogName) { m_fields.remove(dialogName); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter sees every event of the application, so the cheap tests come first.
        if (event->type() != QEvent::Show || m_fields.isEmpty())
            return false;
        auto *dialog = qobject_cast<QDialog *>(watched);
        // The name alone is not enough: a dialog of the same name over another window must not
        // take the text.
        if (!dialog || !m_fields.contains(dialog->objectName()) || !m_work || !m_work->owner()
            || !dialog->parentWidget() || dialog->parentWidget()->window() != m_work->owner()->window())
            return false;
        // Taken out before filling, so that the text goes in once, and a later forget of this name
        // finds nothing to remove.
        const QVariantMap fields = m_fields.take(dialog->objectName());
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            if (auto *field = dialog->findChild<QWidget *>(it.key()))
                fillField(field, it.value().toString());
        }
        // The text now stands in the dialog's fields, so the register must not ask about it as
        // well.
        m_work->drop(kDialogPrefix + dialog->objectName());
        // False even after filling: the dialog still needs its show event.
        return false;
    }

private:
    QPointer<UnsavedWork> m_work;
    QHash<QString, QVariantMap> m_fields;
};

} // namespace

// The summary lists by title what was kept and what was not. A null window leaves the dialogs out,
// but the register's items are still kept.
KeptWorkSummary keepUnsavedWork(const UnsavedWork &work, const QWidget *window, const QString &route,
                                const QString &file)
{
    KeptWorkSummary summary;
    QVariantList entries;
    for (const UnsavedItem &item : work.items()) {
        // An item with a keep function is asked for its state now; otherwise the data it already
        // holds is used. An invalid value means that it cannot be kept.
        const QVariant kept = item.keep ? item.keep() : item.data;
        if (!kept.isValid()) {
            summary.notKept.append(item.pageTitle);
            continue;
        }
        entries.append(keptEntry(item.key, item.pageName, item.pageTitle, item.language, kept));
        summary.kept.append(item.pageTitle);
    }
    // What is typed into a dialog open over the window: by the dialog's and
    // the fields' names, which bring it back into the same dialog.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(top);
        if (!dialog || !dialog->isVisible() || !window || dialog->parentWidget() == nullptr
            || dialog->parentWidget()->window() != window)
            continue;
        const QList<QWidget *> fields = typedFields(dialog);
        if (fields.isEmpty())
            continue;
        const QString title = dialog->windowTitle().isEmpty() ? dialog->objectName() : dialog->windowTitle();
        QVariantMap texts;
        for (QWidget *field : fields) {
            if (!field->objectName().isEmpty())
                texts.insert(field->objectName(), fieldText(field));
        }
        // A dialog is kept whole or not at all. Three typed fields of which one has no name, or
        // two share one, give two texts for three fields, so the dialog counts as not kept.
        if (dialog->objectName().isEmpty() || texts.size() != fields.size()) {
            summary.notKept.append(title);
            continue;
        }
        entries.append(keptEntry(kDialogPrefix + dialog->objectName(), dialog->objectName(), title,
                                 pageLanguage(dialog), texts));
        summary.kept.append(title);
    }
    // With nothing to keep, no file is written, and one already there stays as it is.
    if (entries.isEmpty())
        return summary;

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // Fixed, so that a program built with a newer Qt still reads the file; restoreKeptWork
        // must set the same version.
        out.setVersion(QDataStream::Qt_6_4);
        out << kMagic << route << entries;
    }
    QString error;
    // The file is tried only once its folder is there; if the folder fails, the logged error text
    // is empty.
    if (!platform::makePrivateFolder(QFileInfo(file).path()) || !platform::writePrivateFile(file, bytes, &error)) {
        halvo_log::ErrorReporter::warn(kLog, u"not_written"_qs, u"could not keep the unsaved work: "_qs + error);
        // All entries share one file, so a failed write loses them together: every title moves to
        // notKept, and the flag changes the wording.
        summary.notKept += summary.kept;
        summary.kept.clear();
        summary.failed = true;
    }
    return summary;
}

// Answers the route stored with the work. An empty one can also mean that there was no file or
// that it could not be read.
QString restoreKeptWork(UnsavedWork &work, const QString &file)
{
    QFile stored(file);
    if (!stored.exists() || !stored.open(QIODevice::ReadOnly))
        return {};
    QDataStream in(&stored);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    QString route;
    QVariantList entries;
    in >> magic >> route >> entries;
    stored.close();
    // The status catches a file that ends too early, the number one of another kind. Nothing has
    // been handed on by then.
    if (in.status() != QDataStream::Ok || magic != kMagic) {
        // Not read: left where it is, not taken for nothing.
        halvo_log::ErrorReporter::warn(kLog, u"not_read"_qs, u"the kept unsaved work could not be read"_qs);
        return {};
    }
    // Made at the first dialog entry and shared by the rest, so no event filter is installed when
    // there is none.
    KeptDialogText *dialogs = nullptr;
    for (const QVariant &entry : std::as_const(entries)) {
        const QVariantMap map = entry.toMap();
        const QString key = map.value(u"key"_qs).toString();
        const QVariant kept = map.value(u"kept"_qs);
        const UnsavedRestorer restore = work.restorerFor(key);
        // A dialog's entry goes to the register even if a restorer answers for its key.
        if (restore && !key.startsWith(kDialogPrefix)) {
            restore(key, kept);
            continue;
        }
        // Back in the register as it was kept: a terminal's draft, which its
        // pane takes when shown, or a dialog's text until the dialog shows.
        UnsavedItem item;
        item.key = key;
        item.pageName = map.value(u"pageName"_qs).toString();
        item.pageTitle = map.value(u"pageTitle"_qs).toString();
        item.language = PageLanguage(map.value(u"language"_qs).toInt());
        item.data = kept;
        if (key.startsWith(kDialogPrefix)) {
            if (!dialogs)
                dialogs = new KeptDialogText(work);
            const QString name = key.mid(kDialogPrefix.size());
            dialogs->hold(name, kept.toMap());
            // Discarding the item also drops the waiting text, which would otherwise still fill
            // the dialog later. The guarded pointer covers a discard that comes after the holder
            // is gone.
            item.discard = [dialogs = QPointer(dialogs), name] {
                if (dialogs)
                    dialogs->forget(name);
            };
        }
        work.put(std::move(item));
    }
    // Removed only after every entry is handed on, so a stop midway leaves the file for the next
    // try.
    QFile::remove(file);
    return route;
}

QString keptWorkWords(const KeptWorkSummary &summary)
{
    const auto quoted = [](const QStringList &places) {
        QStringList shown;
        for (const QString &place : places)
            shown.append(u"„"_qs + place + u"“"_qs);
        // Two places with the same title are named once: Notiz, Notiz, Brief gives „Notiz“,
        // „Brief“.
        shown.removeDuplicates();
        return shown.join(u", "_qs);
    };
    QString words = u"Deine Sitzung wurde beendet."_qs;
    if (!summary.kept.isEmpty())
        words += u" Was du nicht gespeichert hattest, ist aufbewahrt und kommt zurück, wenn du dich wieder "
                 u"anmeldest: "_qs
                 + quoted(summary.kept) + u'.';
    // After a failed write the kept list is empty, so only this sentence follows the first;
    // otherwise both lists can appear.
    if (!summary.notKept.isEmpty())
        words += (summary.failed ? u" Es konnte nicht aufbewahrt werden: "_qs : u" Nicht aufbewahrt: "_qs)
                 + quoted(summary.notKept) + u'.';
    return words;
}

} // namespace halvo_pluggable_ui
