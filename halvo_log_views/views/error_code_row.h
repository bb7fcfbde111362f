#pragma once

#include <QFrame>

#include <memory>

class QLabel;
class QToolButton;

namespace platform {
class Clipboard;
}

namespace halvo_log_views {

// A rounded panel with a fingerprint icon, the caption "FEHLER-CODE" above
// the error code, and a button that copies the code; its texts in the
// language of the page it is on (set again when shown).
class ErrorCodeRow final : public QFrame
{
    Q_OBJECT
public:
    ErrorCodeRow(const QString &code, std::shared_ptr<platform::Clipboard> clipboard, QWidget *parent = nullptr);

    void setCode(const QString &code);
    QString code() const { return m_code; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showTexts();

    QString m_code;
    QLabel *m_caption = nullptr;
    QLabel *m_codeLabel = nullptr;
    QToolButton *m_copy = nullptr;
    std::shared_ptr<platform::Clipboard> m_clipboard;
};

// Shared look of the error views.
QFont monospaceFont();
// A label that shows a Material icon in the palette's error colour.
QLabel *errorIconLabel(int size, QWidget *parent);

} // namespace halvo_log_views
