#pragma once

#include "halvo_feedback/views/annotation_canvas.h"
#include "halvo_pluggable_ui/core/latest_load.h"

#include <QByteArray>
#include <QDialog>
#include <QPointer>
#include <qcoro/qcorotask.h>

class QLabel;
class QPlainTextEdit;

namespace halvo_feedback {

// "Add Comment": the screenshot with an "Annotate" chip and a comment input;
// it closes with the user's choice, and the overlay does the upload.
class FeedbackCommentDialog final : public QDialog
{
    Q_OBJECT
public:
    enum class Choice { discard, saveAndCaptureMore, send };

    explicit FeedbackCommentDialog(QByteArray png, QWidget *parent = nullptr);

    // The current bytes: the screenshot, or the last annotation of it.
    const QByteArray &png() const { return m_png; }
    QString comment() const;
    QPlainTextEdit *commentInput() const { return m_comment; }
    // The annotation page while it is open.
    AnnotationCanvas *annotationPage() const { return m_annotation; }

    void openAnnotation();

signals:
    // Emitted once, as the dialog closes.
    void chosen(halvo_feedback::FeedbackCommentDialog::Choice choice, QByteArray png, QString comment);

public slots:
    // Escape and the window's close button (after asking, see the kit's
    // dialog_guard.h): as "Discard".
    void reject() override;

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void choose(Choice choice);
    // The screenshot, decoded on a worker, fitted into the preview.
    QCoro::Task<void> showPreview();

    QByteArray m_png;
    halvo_pluggable_ui::LatestLoad m_previews;
    QLabel *m_preview = nullptr;
    QPlainTextEdit *m_comment = nullptr;
    QPointer<AnnotationCanvas> m_annotation;
    bool m_chosen = false;
};

} // namespace halvo_feedback
