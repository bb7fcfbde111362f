#pragma once

#include "halvo_base/json/json_reader.h"
#include "halvo_pluggable_ui/core/device_context.h"
#include "halvo_pluggable_ui/core/material_icons.h"
#include "halvo_pluggable_ui/core/ui_context.h"
#include "halvo_pluggable_ui/views/kit/bottom_sheet.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace platform {
class Clipboard;
}
namespace halvo_pluggable_ui {
class NavigatorKey;
}

namespace halvo_feedback {

using halvo_base::Json;

// The coordinator calls the long-press feedback sends through (the
// application's coordinator service).
struct LongPressFeedbackSender
{
    std::function<QCoro::Task<Json>(QString machine, QByteArray bytes, QString fileName, QString subpath)>
        uploadExchangeFile;
    std::function<QString(QString url)> exchangeServeUrl;
    std::function<QCoro::Task<Json>(QString machine, QString target, QString content, Json context, QString source)>
        submitTranscript;
};

// What the long-press feedback reads from the application.
struct LongPressFeedbackEnv
{
    LongPressFeedbackSender sender;
    std::shared_ptr<halvo_pluggable_ui::NavigatorKey> navigatorKey;
    std::shared_ptr<platform::Clipboard> clipboard;
    // The current screen's route, when one is recorded.
    std::function<std::optional<QString>()> contextRoute;
    // The shell router's current location, when there is a router.
    std::function<std::optional<QString>()> routerLocation;
    std::function<halvo_pluggable_ui::UIContext()> uiContext;
    std::function<QString()> sessionKey;
    std::function<halvo_pluggable_ui::DeviceClass()> deviceClass;
};

inline constexpr const char *kFeedbackMachine = "talvik";
inline constexpr const char *kFeedbackTarget = "worker-halvo_ai_kavra_app:main";
inline constexpr const char *kFeedbackArtifactSlug = "halvo_ai_kavra_app";

struct FeedbackSheetInput
{
    std::optional<QByteArray> screenshot;
    QString route;
    QString sessionKey;
    QPointF tapPosition; // global logical pixels
    halvo_pluggable_ui::UIContext uiContext;
};

struct FeedbackCategory
{
    QString id;
    QString label;
    halvo_pluggable_ui::MaterialIcon icon;
};
const QList<FeedbackCategory> &feedbackCategories();

// Local time in extended ISO-8601 form without a zone, with milliseconds.
QString feedbackTimestamp(const QDateTime &local);
// The image as PNG bytes, or nothing when encoding fails.
std::optional<QByteArray> encodeFeedbackPng(const QImage &image);
// The automatic context block, as shown and as sent.
QString feedbackContextBlock(const FeedbackSheetInput &input, const QDateTime &now);
// "UX", "Bug", "Feature", or the id with a capital first letter.
QString feedbackKindLabel(const QString &categoryId);

// The pen strokes drawn over a screenshot.
class ScreenshotAnnotationController : public QObject
{
    Q_OBJECT
public:
    struct Stroke
    {
        QColor color;
        qreal width = 4.0;
        QList<QPointF> points;
    };
    static const QList<QColor> &palette();

    explicit ScreenshotAnnotationController(QObject *parent = nullptr);

    const QList<Stroke> &strokes() const { return m_strokes; }
    bool hasStrokes() const { return !m_strokes.isEmpty(); }
    QColor penColor() const { return m_penColor; }
    void setPenColor(const QColor &color);
    void startStroke(QPointF point);
    void appendPoint(QPointF point);
    void undo();
    void clear();
    // The drawing area as shown, at pixel ratio 2.0, as PNG; nothing when
    // there is no area or it fails.
    std::optional<QByteArray> exportPng() const;

    // The drawing area the export renders.
    void setBoundary(QWidget *boundary) { m_boundary = boundary; }

signals:
    void changed();

private:
    QList<Stroke> m_strokes;
    QColor m_penColor;
    QPointer<QWidget> m_boundary;
};

// The screenshot the user draws on, with its pen colours, undo and clear.
class AnnotatableScreenshot : public QWidget
{
    Q_OBJECT
public:
    AnnotatableScreenshot(const QByteArray &png, ScreenshotAnnotationController *controller, int maxHeight,
                          QWidget *parent = nullptr);
    QWidget *drawingArea() const { return m_area; }
    QToolButton *undoButton() const { return m_undo; }
    QToolButton *clearButton() const { return m_clear; }

private:
    void refreshTools();

    ScreenshotAnnotationController *m_controller;
    QWidget *m_area = nullptr;
    QList<QToolButton *> m_colors;
    QToolButton *m_undo = nullptr;
    QToolButton *m_clear = nullptr;
};

// The long-press feedback sheet: screenshot, category, context, comment.
class FeedbackSheet : public QWidget
{
    Q_OBJECT
public:
    FeedbackSheet(LongPressFeedbackEnv env, FeedbackSheetInput input, halvo_pluggable_ui::DeviceClass deviceClass,
                  std::function<void()> close, QWidget *parent = nullptr);

    QString category() const { return m_category; }
    void setCategory(const QString &id);
    QPlainTextEdit *commentField() const { return m_comment; }
    QPushButton *sendButton() const { return m_send; }
    QPushButton *cancelButton() const { return m_cancel; }
    AnnotatableScreenshot *annotatable() const { return m_annotatable; }
    ScreenshotAnnotationController *annotations() const { return m_annotations; }
    bool isSubmitting() const { return m_submitting; }
    QSize sizeHint() const override;

    void pasteFromClipboard();
    QCoro::Task<void> submit();

signals:
    void submitFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setSubmitting(bool submitting);

    LongPressFeedbackEnv m_env;
    FeedbackSheetInput m_input;
    std::function<void()> m_close;
    QString m_category = QStringLiteral("ux");
    bool m_submitting = false;
    // The message of a send that failed, with its uploads: the same comment
    // and kind sent again is the same message, so that a send whose answer
    // did not come can be looked up instead of sent twice.
    struct Prepared
    {
        QString comment;
        QString category;
        QString message;
        halvo_base::Json context;
    };
    std::optional<Prepared> m_prepared;
    ScreenshotAnnotationController *m_annotations = nullptr;
    AnnotatableScreenshot *m_annotatable = nullptr;
    QButtonGroup *m_chips = nullptr;
    QLabel *m_contextLabel = nullptr;
    QPlainTextEdit *m_comment = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_send = nullptr;
    QToolButton *m_paste = nullptr;
    QWidget *m_body = nullptr;
};

// The look of the long-press sheet: corners 20, black scrim at 45 %, full
// width, rising from below.
halvo_pluggable_ui::BottomSheet::Style feedbackSheetStyle();

// Shows the sheet over the application's navigator and completes when it
// has closed; without a navigator it only prints a diagnostic.
QCoro::Task<void> showFeedbackBottomSheet(LongPressFeedbackEnv env, FeedbackSheetInput input);

} // namespace halvo_feedback
