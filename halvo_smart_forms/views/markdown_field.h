#pragma once

#include "halvo_smart_forms/views/form_controls.h"

#include <functional>

class QStackedWidget;
class QToolButton;

namespace halvo_smart_forms {

class MarkdownEditor;

// A page that covers its window: a large editor for one markdown text, with
// an edit/preview toggle and "Done". "Done" hands the text to the callback;
// going back (the back button or Escape) hands nothing, after asking where
// the user typed into it.
class FullscreenMarkdownEditor : public QWidget
{
    Q_OBJECT
public:
    FullscreenMarkdownEditor(QWidget *window, const QString &title, const QString &text,
                             std::function<void(std::optional<QString>)> onClose);

    QString text() const;
    void setText(const QString &text);
    bool isPreview() const { return m_preview; }
    void setPreview(bool preview);
    void done();
    void goBack();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void close(std::optional<QString> result);

    std::function<void(std::optional<QString>)> m_onClose;
    bool m_preview = false;
    QToolButton *m_toggle = nullptr;
    QStackedWidget *m_body = nullptr;
    MarkdownEditor *m_editor = nullptr;
    QLabel *m_previewText = nullptr;
};

// A markdown text with a formatting toolbar, a preview of the plain text and
// a full-screen editor. Its value is the text.
class MarkdownField : public FormControl
{
    Q_OBJECT
public:
    MarkdownField(FormState &form, const QString &name, const SchemaField &field, const SmartFormConfig &config,
                  const Json &initial, QWidget *parent = nullptr);
    ~MarkdownField() override;

    QPlainTextEdit *editor() const;
    bool isPreview() const { return m_preview; }
    void setPreview(bool preview);
    // Puts markup around the selection (at the cursor when nothing is
    // selected; at the end while the editor has never had a cursor).
    void insertMarkdown(const QString &before, const QString &after);
    void openFullscreenEditor();
    FullscreenMarkdownEditor *fullscreenEditor() const { return m_fullscreen; }

protected:
    void showError(const std::optional<QString> &error) override;

private:
    void styleBox(bool error);

    SchemaField m_field;
    bool m_preview = false;
    QToolButton *m_toggle = nullptr;
    QWidget *m_toolbar = nullptr;
    QFrame *m_box = nullptr;
    QStackedWidget *m_stack = nullptr;
    MarkdownEditor *m_editor = nullptr;
    QLabel *m_previewText = nullptr;
    QPointer<FullscreenMarkdownEditor> m_fullscreen;
};

} // namespace halvo_smart_forms
