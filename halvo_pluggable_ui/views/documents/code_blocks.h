#pragma once

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

class QLabel;
class QStackedLayout;
class QToolButton;

namespace platform {
class Clipboard;
}

namespace halvo_pluggable_ui {

struct ColorScheme;
struct MdSegment;
class DiagramRenderer;

// What the blocks of a document reach outside: the diagram renderer (null:
// diagrams show their failure state) and the clipboard for copying sources.
struct CodeBlockServices
{
    DiagramRenderer *diagrams = nullptr;
    platform::Clipboard *clipboard = nullptr;
};

// Builds the views of fenced blocks that name a language: a diagram for
// "mermaid" (exactly so), a monospace box for every other language.
class CodeBlockBuilder
{
public:
    static CodeBlockBuilder fromTheme(const ColorScheme &scheme);

    QWidget *build(const MdSegment &segment, const CodeBlockServices &services, QWidget *parent) const;

    QColor background; // the highest surface container colour
    QColor text;
};

// The font of code: Menlo, else Consolas, Courier New, DejaVu Sans Mono or
// any monospace font, at 12 points.
QFont codeFont();

// A diagram drawn by the diagram renderer from its source: the image in a
// pan-and-zoom area, a button to open it full screen and one to show the
// source. While the image arrives it shows a progress mark; when it cannot
// be fetched or decoded, an error and the hint to the source button.
class MermaidBlock : public QWidget
{
    Q_OBJECT
public:
    enum class Shows { Loading, Image, Failed };

    MermaidBlock(QString source, const CodeBlockServices &services, QWidget *parent = nullptr);

    static constexpr int kMinHeight = 220;
    static constexpr int kGap = 12;

    const QString &source() const { return m_source; }
    const QUrl &imageUrl() const { return m_url; }
    Shows shows() const { return m_shows; }

    void openFullscreen();
    void showSource();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    // The image or the failure state is shown.
    void settled();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> load();
    void showImage(const QImage &image);
    void showFailed();
    // Its texts (while it renders, where it failed) in the language of the
    // page the block is on.
    void showTexts();
    int areaHeight(int width) const;

    QString m_source;
    CodeBlockServices m_services;
    QPointer<DiagramRenderer> m_diagrams;
    QUrl m_url;
    Shows m_shows = Shows::Loading;
    QSize m_imageSize;
    QFrame *m_frame = nullptr;
    QStackedLayout *m_stack = nullptr;
    QToolButton *m_fullscreen = nullptr;
    QToolButton *m_code = nullptr;
    QLabel *m_rendering = nullptr;
    QLabel *m_failedTitle = nullptr;
    QLabel *m_failedHint = nullptr;
};

// The full-screen page of a diagram image, over the application when it
// has a root navigator, else in a window of its own.
void openDiagramFullscreen(QWidget *context, const QUrl &url, DiagramRenderer *diagrams);
// The sheet with a diagram's source and a copy button.
void showDiagramSource(QWidget *context, const QString &source, platform::Clipboard *clipboard);

} // namespace halvo_pluggable_ui
