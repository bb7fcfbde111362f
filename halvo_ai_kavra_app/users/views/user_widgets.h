#pragma once

#include "halvo_ai_kavra_app/users/models/kavra_user.h"
#include "halvo_base/time/clock.h"
#include "halvo_log/models/caught_error.h"

#include <QFrame>
#include <QLabel>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Clipboard;
}

class QLineEdit;
class QVBoxLayout;

namespace halvo_ai_kavra_app {

// A role as a small rounded label in the role's colour on a 14 % tint.
class RoleBadge final : public QLabel
{
    Q_OBJECT
public:
    explicit RoleBadge(const QString &role, QWidget *parent = nullptr);
    QColor color() const { return m_color; }

private:
    QColor m_color;
};

// A round avatar in the user's colour with the initials in white.
class UserAvatar final : public QWidget
{
    Q_OBJECT
public:
    UserAvatar(const KavraUser &user, int diameter, int fontPixels, QWidget *parent = nullptr);
    QString initials() const { return m_initials; }
    QColor color() const { return m_color; }
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_initials;
    QColor m_color;
    int m_diameter;
    int m_fontPixels;
};

// One user in the list: avatar, name with the status mark, e-mail, role
// badges and the last activity; dimmed to 55 % when not active. A click,
// Return or Space opens it.
class UserCard final : public QFrame
{
    Q_OBJECT
public:
    UserCard(const KavraUser &user, const halvo_base::Clock &clock, QWidget *parent = nullptr);
    const KavraUser &user() const { return m_user; }
    // 1.0, or 0.55 for a user that is not active.
    qreal opacity() const;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    KavraUser m_user;
};

// A wrapping row of role badges in the given order.
QWidget *roleBadgeRow(const QStringList &roles, QWidget *parent);

// A labelled text field of the user forms: label above, field, the note
// below, which a failed check replaces with its text in the error colour.
class UserFormField final : public QWidget
{
    Q_OBJECT
public:
    UserFormField(const QString &objectName, const QString &label, const QString &hint, const QString &note,
                  QWidget *parent = nullptr);
    QLineEdit *edit() const { return m_edit; }
    QString text() const;
    void setLabel(const QString &label);
    // Shows the check's text under the field, or the note again for none.
    void setError(const std::optional<QString> &error);
    std::optional<QString> error() const { return m_error; }

private:
    void styleEdit(bool failed);

    QLabel *m_label = nullptr;
    QLineEdit *m_edit = nullptr;
    QLabel *m_below = nullptr;
    QString m_note;
    std::optional<QString> m_error;
};

// Awaits one call of the user service: nothing when it succeeded, else the
// caught error for the error dialog.
QCoro::Task<std::optional<halvo_log::CaughtError>> userCallFailure(QCoro::Task<halvo_base::Json> call);

// The muted, centred text of an empty state.
QLabel *userMutedText(const QString &text, QWidget *parent);
// In place of what failed to load: `what` failed and the error's words, with
// "Erneut versuchen" running `retry`; logged under `tag` when first shown.
QWidget *userLoadFailure(const QString &what, const halvo_log::CaughtError &error, const QString &tag,
                         std::function<void()> retry, std::shared_ptr<platform::Clipboard> clipboard,
                         QWidget *parent);
// A page action button: the label, or a small spinner while `busy`.
class UserSaveAction final : public QWidget
{
    Q_OBJECT
public:
    explicit UserSaveAction(const QString &objectName, QWidget *parent = nullptr);
    void setState(bool enabled, bool busy);
    bool isBusy() const;
    bool isActionEnabled() const;
    void click();

signals:
    void clicked();

private:
    class QPushButton *m_button = nullptr;
    QWidget *m_spinner = nullptr;
};

} // namespace halvo_ai_kavra_app
