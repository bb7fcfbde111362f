#include "halvo_log_views/views/log_and_show_error.h"

#include "halvo_base/time/local_zone.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_log_views/core/error_details.h"
#include "halvo_log_views/views/error_dialog.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/views/kit/late_dialog.h"
#include "halvo_pluggable_ui/views/kit/screen_language.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPushButton>
#include <QWidget>

#include <memory>

namespace halvo_log_views {

HALVO_DIALOG_WAY({"errorDialog", "anywhere", ""});
QCoro::Task<void> logAndShowError(QWidget *screen, std::shared_ptr<platform::Clipboard> clipboard, QString message,
                                  halvo_log::CaughtError error, QString tag, std::optional<QString> stack,
                                  halvo_base::Json extra)
{
    QString code;
    // Raw, not guarded: nothing can delete the dialog between its opening
    // and the wait below, which runs without suspending in between.
    ErrorDialog *dialog = nullptr;
    try {
        code = generateErrorId();
        halvo_base::Json values = halvo_base::Json::object();
        values["error_id"] = halvo_base::toStdString(code);
        halvo_log::mergeOnTop(values, extra);
        if (auto *reporter = halvo_log::ErrorReporter::instance())
            reporter->report(error, stack, tag, message, values);

        if (!screen || !screen->window()->isVisible())
            co_return;
        const QString details =
            formatDialogDetails({code, tag, halvo_base::currentLocalTime(), message, error, stack},
                                halvo_pluggable_ui::screenLanguage(screen));
        dialog = new ErrorDialog(halvo_log::failureMessage(message, error, halvo_pluggable_ui::screenLanguage(screen)), code, details, std::move(clipboard), screen->window(), screen);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        // It comes up when something failed, not at a click of the user's.
        halvo_pluggable_ui::openLateDialog(dialog, dialog->findChild<QPushButton *>(u"closeErrorDialog"_qs));
    } catch (...) {
        // Showing an error never fails towards the caller.
        co_return;
    }
    co_await halvo_pluggable_ui::DialogFinished{dialog};
}

} // namespace halvo_log_views
