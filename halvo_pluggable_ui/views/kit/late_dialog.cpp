#include "halvo_pluggable_ui/views/kit/late_dialog.h"

#include "halvo_pluggable_ui/views/kit/back_steps.h"

#include <QAbstractButton>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QPushButton>

namespace halvo_pluggable_ui {

namespace {

// Swallows presses on the dialog's buttons until the hold has passed since
// the dialog showed.
class PressHold final : public QObject
{
public:
    PressHold(QDialog *dialog, std::chrono::milliseconds hold)
        : QObject(dialog)
        , m_hold(hold)
    {
        dialog->installEventFilter(this);
        for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
            button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent()) {
            if (event->type() == QEvent::Show)
                m_shown.start();
            return false;
        }
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return !m_shown.isValid() || m_shown.elapsed() < m_hold.count();
        default:
            return false;
        }
    }

private:
    std::chrono::milliseconds m_hold;
    QElapsedTimer m_shown;
};

} // namespace

void openLateDialog(QDialog *dialog, QPushButton *safe, std::chrono::milliseconds hold)
{
    new PressHold(dialog, hold);
    dialog->open();
    // Return answers with the safe button, not with the first one laid out.
    makeSafeAnswerDefault(safe);
}

} // namespace halvo_pluggable_ui
