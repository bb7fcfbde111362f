/*
 * Edits one markdown text inside a form, either in a box with a toolbar and a preview or on a page
 * that covers the window. Typing in the box reaches the form through setValue, while a toolbar
 * edit blocks the editor's signals and sets the value once itself. The full-screen page works on
 * its own copy of the text and reports through a callback that runs at most once: with the text
 * after Done, with nothing after going back. Replacing text by program would make it look
 * untouched, so the typed mark is restored where the words are the user's.
 */
#include "halvo_smart_forms/views/markdown_field.h"

#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/dialog_guard.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_smart_forms/state/field_values.h"
#include "halvo_smart_forms/views/form_style.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace halvo_smart_forms {

using halvo_pluggable_ui::cssColor;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::materialQIcon;
using halvo_base::toStdString;

// The editor of the markdown field and of its full-screen page: monospace,
// and aware whether it has ever had a cursor of the user's.
class MarkdownEditor : public QPlainTextEdit
{
public:
    // The text goes in through the base constructor, before the cursor signals are connected, so
    // loading it does not count as a cursor of the user's. The padding is a document margin and
    // scrolls along with the text.
    MarkdownEditor(const QString &text, int padding, QWidget *parent)
        : QPlainTextEdit(text, parent)
    {
        QFont mono(u"monospace"_qs);
        // Where no family is called "monospace", the hint still makes Qt look for a fixed-width
        // font.
        mono.setStyleHint(QFont::Monospace);
        setFont(mono);
        setPlaceholderText(u"Enter markdown content..."_qs);
        setFrameShape(QFrame::NoFrame);
        document()->setDocumentMargin(padding);
        // The margin changes the document's frame format, which marks it
        // modified: the text is still the one the program gave.
        document()->setModified(false);
        // Tab moves on to the next widget; without this it would put a tab character into the
        // text.
        setTabChangesFocus(true);
        connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { m_hadCursor = true; });
        connect(this, &QPlainTextEdit::selectionChanged, this, [this] { m_hadCursor = true; });
        // The text it starts with is the program's, not typed (setting the
        // margin marks the document changed).
        document()->setModified(false);
    }

    bool hadCursor() const { return m_hadCursor; }
    // Set by MarkdownField when its rows option comes out as 1.
    bool singleLine = false;

protected:
    // Focus alone counts as having a cursor: after tabbing into a fresh editor the toolbar inserts
    // at position 0, no longer at the end.
    void focusInEvent(QFocusEvent *event) override
    {
        m_hadCursor = true;
        QPlainTextEdit::focusInEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // ignore() offers the key to the parent widget instead of breaking the line. Key_Enter is
        // the one on the keypad.
        if (singleLine && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            event->ignore();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }

private:
    // Goes to true once and never back. Cursor moves made by the program count as well, since the
    // signals do not tell them apart.
    bool m_hadCursor = false;
};

namespace {

// The tooltip doubles as the accessible name, because the button shows an icon and no text.
QToolButton *makeIconButton(MaterialIcon icon, const QString &tooltip, int size, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(materialQIcon(icon, formScheme().onSurfaceVariant, size));
    button->setIconSize(QSize(size, size));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The toggle shows what the next click does, not the current state: during the preview it offers
// "Edit", otherwise "Preview".
void setToggle(QToolButton *toggle, bool preview, int size)
{
    const MaterialIcon icon = preview ? MaterialIcon("edit") : MaterialIcon("preview");
    toggle->setIcon(materialQIcon(icon, formScheme().onSurfaceVariant, size));
    toggle->setToolTip(preview ? u"Edit"_qs : u"Preview"_qs);
    toggle->setAccessibleName(toggle->toolTip());
}

// The label does not interpret markup, so a heading keeps its ## signs in the preview.
QLabel *makePreviewLabel(QWidget *parent)
{
    auto *label = makePlainLabel({}, parent);
    label->setObjectName(u"markdownPreview"_qs);
    label->setFont(mediumBodyFont());
    label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// One button and the markup it puts before and after the selection. The pointers go to
// null-terminated literals, which QString::fromUtf16 needs to find the length.
struct ToolbarAction
{
    // Actions of one group stand together; dividers separate the groups.
    int group;
    MaterialIcon icon;
    const char16_t *tooltip;
    const char16_t *before;
    const char16_t *after;
};

// Entries of one group must be neighbours, since a divider is drawn wherever the group number
// changes. Marks that have to begin a line carry their own line break, so Bullet List pressed
// between the letters of "ab" puts the b on a new line.
const ToolbarAction kToolbar[] = {
    {0, MaterialIcon("format_bold"), u"Bold", u"**", u"**"},
    {0, MaterialIcon("format_italic"), u"Italic", u"_", u"_"},
    {0, MaterialIcon("format_strikethrough"), u"Strikethrough", u"~~", u"~~"},
    {1, MaterialIcon("format_list_bulleted"), u"Bullet List", u"\n- ", u""},
    {1, MaterialIcon("format_list_numbered"), u"Numbered List", u"\n1. ", u""},
    {1, MaterialIcon("checklist"), u"Task List", u"\n- [ ] ", u""},
    {2, MaterialIcon("title"), u"Heading", u"\n## ", u""},
    {2, MaterialIcon("link"), u"Link", u"[", u"](url)"},
    {2, MaterialIcon("image"), u"Image", u"![alt](", u")"},
    {2, MaterialIcon("code"), u"Code", u"`", u"`"},
    {2, MaterialIcon("data_object"), u"Code Block", u"\n```\n", u"\n```\n"},
    {2, MaterialIcon("format_quote"), u"Quote", u"\n> ", u""},
    {2, MaterialIcon("horizontal_rule"), u"Horizontal Rule", u"\n---\n", u""},
};

} // namespace

// The full-screen page ----------------------------------------------------------

FullscreenMarkdownEditor::FullscreenMarkdownEditor(QWidget *window, const QString &title, const QString &text,
                                                   std::function<void(std::optional<QString>)> onClose)
    : QWidget(window)
    , m_onClose(std::move(onClose))
{
    setObjectName(u"fullscreenMarkdownEditor"_qs);
    // Takes effect for QWidget::close(); the class's own close() hides and deletes the page
    // itself.
    setAttribute(Qt::WA_DeleteOnClose);
    const auto &s = formScheme();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(u"fullscreenAppBar"_qs);
    bar->setAutoFillBackground(true);
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, s.surfaceContainer);
    bar->setPalette(barPalette);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 6, 12, 6);
    auto *back = makeIconButton(MaterialIcon("arrow_back"), u"Back"_qs, 24, bar);
    back->setObjectName(u"fullscreenBack"_qs);
    connect(back, &QToolButton::clicked, this, &FullscreenMarkdownEditor::goBack);
    barLayout->addWidget(back);
    auto *heading = makePlainLabel(title, bar);
    heading->setWordWrap(false);
    heading->setFont(mediumTitleFont());
    barLayout->addWidget(heading, 1);
    m_toggle = makeIconButton(MaterialIcon("preview"), u"Preview"_qs, 24, bar);
    m_toggle->setObjectName(u"fullscreenPreviewToggle"_qs);
    connect(m_toggle, &QToolButton::clicked, this, [this] { setPreview(!m_preview); });
    barLayout->addWidget(m_toggle);
    auto *doneButton = new QPushButton(u"Done"_qs, bar);
    doneButton->setObjectName(u"fullscreenDone"_qs);
    doneButton->setFlat(true);
    doneButton->setStyleSheet(u"QPushButton { color: %1; font-weight: 600; padding: 6px 12px; border: none; }"_qs.arg(
        cssColor(s.primary)));
    connect(doneButton, &QPushButton::clicked, this, &FullscreenMarkdownEditor::done);
    barLayout->addWidget(doneButton);
    layout->addWidget(bar);

    // Page 0 is the editor and page 1 the preview; setPreview relies on this order of adding.
    m_body = new QStackedWidget(this);
    m_editor = new MarkdownEditor(text, 16, m_body);
    m_editor->setObjectName(u"fullscreenEditor"_qs);
    m_editor->setInputMethodHints(Qt::ImhMultiLine);
    m_body->addWidget(m_editor);
    auto *scroll = new QScrollArea(m_body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *previewPage = new QWidget;
    auto *previewLayout = new QVBoxLayout(previewPage);
    previewLayout->setContentsMargins(16, 16, 16, 16);
    m_previewText = makePreviewLabel(previewPage);
    previewLayout->addWidget(m_previewText);
    previewLayout->addStretch();
    scroll->setWidget(previewPage);
    m_body->addWidget(scroll);
    layout->addWidget(m_body, 1);

    // No layout of the window holds this page, so it has to watch the window and follow its size.
    window->installEventFilter(this);
    setGeometry(window->rect());
    // A child added to a window that is already on screen stays hidden until it is shown, and
    // raise() puts it above its siblings.
    raise();
    show();
    m_editor->setFocus();
}

QString FullscreenMarkdownEditor::text() const
{
    return m_editor->toPlainText();
}

void FullscreenMarkdownEditor::setText(const QString &text)
{
    m_editor->setPlainText(text);
}

// The preview label holds a copy of the text, refreshed at each switch and not while the user
// types.
void FullscreenMarkdownEditor::setPreview(bool preview)
{
    m_preview = preview;
    setToggle(m_toggle, preview, 24);
    m_previewText->setText(text());
    m_body->setCurrentIndex(preview ? 1 : 0);
}

// text() reads the editor, so this also hands over the right text while the preview is showing.
void FullscreenMarkdownEditor::done()
{
    close(text());
}

// close() runs from the callback, so the page stays as it is until that is called. The empty
// optional tells the owner to keep its old text.
void FullscreenMarkdownEditor::goBack()
{
    // What was typed here goes only when the user says so.
    halvo_pluggable_ui::closeAfterAskingAboutWork(this, [this] { close(std::nullopt); });
}

// Reports at most once: the callback is taken out first, so a second call finds none and returns.
// An empty callback passed to the constructor looks the same and leaves the page open, so the
// owner has to give a real one.
void FullscreenMarkdownEditor::close(std::optional<QString> result)
{
    if (!m_onClose)
        return;
    auto onClose = std::move(m_onClose);
    // A moved-from std::function is in an unspecified state; the check above needs it to be empty.
    m_onClose = nullptr;
    hide();
    // Deletion waits for the event loop, because this can run inside the click signal of one of
    // the page's own buttons.
    deleteLater();
    onClose(std::move(result));
}

// When the resize event arrives the window already has its new size, so its rect() can be taken
// over directly.
bool FullscreenMarkdownEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

// Escape gets here when the focused child leaves it unused, and then acts like the back button,
// with the same question.
void FullscreenMarkdownEditor::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        goBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

// A plain child widget paints no background by default, so without this fill the form underneath
// would show through.
void FullscreenMarkdownEditor::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), formScheme().surface);
}

// The field ---------------------------------------------------------------------

MarkdownField::MarkdownField(FormState &form, const QString &name, const SchemaField &field,
                             const SmartFormConfig &config, const Json &initial, QWidget *parent)
    : FormControl(form, name, parent)
    , m_field(field)
{
    Q_UNUSED(config);
    // Anything but a string, such as a number, starts the editor empty and is registered as null
    // at the end.
    const QString initialText = initial.is_string() ? jsonText(initial) : QString();
    column()->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    auto *title = makePlainLabel(field.label(), this);
    title->setFont(smallTitleFont());
    header->addWidget(title, 1);
    m_toggle = makeIconButton(MaterialIcon("preview"), u"Preview"_qs, 20, this);
    m_toggle->setObjectName(u"markdownPreviewToggle"_qs);
    connect(m_toggle, &QToolButton::clicked, this, [this] { setPreview(!m_preview); });
    header->addWidget(m_toggle);
    auto *fullscreen = makeIconButton(MaterialIcon("fullscreen"), u"Fullscreen"_qs, 20, this);
    fullscreen->setObjectName(u"markdownFullscreen"_qs);
    connect(fullscreen, &QToolButton::clicked, this, &MarkdownField::openFullscreenEditor);
    header->addWidget(fullscreen);
    column()->addLayout(header);
    column()->addSpacing(8);

    // The toolbar: one scrollable row of buttons in groups.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"markdownToolbar"_qs);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    auto *row = new QWidget;
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    for (const ToolbarAction &action : kToolbar) {
        // The first test keeps the look back at the previous entry inside the table. With groups
        // 0, 0, 0, 1 the divider comes before the fourth button.
        if (&action != kToolbar && action.group != (&action - 1)->group) {
            auto *divider = new QFrame(row);
            divider->setFrameShape(QFrame::VLine);
            divider->setStyleSheet(u"color: %1;"_qs.arg(cssColor(formScheme().outlineVariant)));
            rowLayout->addSpacing(7);
            rowLayout->addWidget(divider);
            rowLayout->addSpacing(7);
        }
        const QString tooltip = QString::fromUtf16(action.tooltip);
        auto *button = makeIconButton(action.icon, tooltip, 18, row);
        // "Bullet List" becomes markdown_bullet_list, so changing a tooltip also changes the
        // button's object name.
        button->setObjectName(u"markdown_"_qs + QString(tooltip).toLower().replace(u' ', u'_'));
        button->setMinimumSize(36, 36);
        // A mouse click does not move the focus to the button; insertMarkdown gives it to the
        // editor.
        button->setFocusPolicy(Qt::TabFocus);
        const QString before = QString::fromUtf16(action.before);
        const QString after = QString::fromUtf16(action.after);
        // The marks are captured by value, as the strings of this round of the loop are gone when
        // the click comes.
        connect(button, &QToolButton::clicked, this, [this, before, after] { insertMarkdown(before, after); });
        rowLayout->addWidget(button);
    }
    rowLayout->addStretch();
    scroll->setWidget(row);
    // Room for the scroll bar only while the row is wider than the field.
    const int rowHeight = row->sizeHint().height();
    scroll->setFixedHeight(rowHeight);
    // A maximum above 0 means that part of the row is out of view. With a row 36 high and a bar of
    // 15 the area grows to 51, so the bar takes no space from the buttons.
    connect(scroll->horizontalScrollBar(), &QScrollBar::rangeChanged, scroll, [scroll, rowHeight](int, int max) {
        scroll->setFixedHeight(rowHeight + (max > 0 ? scroll->horizontalScrollBar()->sizeHint().height() : 0));
    });
    m_toolbar = scroll;
    column()->addWidget(scroll);
    column()->addSpacing(8);

    m_box = new QFrame(this);
    m_box->setObjectName(u"markdownBox"_qs);
    auto *boxLayout = new QVBoxLayout(m_box);
    // One pixel on each side keeps the children off the border that styleBox draws.
    boxLayout->setContentsMargins(1, 1, 1, 1);
    m_stack = new QStackedWidget(m_box);
    m_editor = new MarkdownEditor(initialText, 12, m_stack);
    m_editor->setObjectName(name + u"_input"_qs);
    m_editor->setAccessibleName(field.label());
    // Without the option there are 10 rows; 0 or a negative number gives 1, and 500 gives 200.
    const qint64 rows = std::clamp<qint64>(field.uiOptionInt("rows", 10).value_or(10), 1, 200);
    m_editor->singleLine = rows == 1;
    m_editor->setInputMethodHints(rows == 1 ? Qt::ImhNone : Qt::ImhMultiLine);
    if (rows == 1)
        m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The 24 is the 12-pixel document margin above and below the text. With a line spacing of 16,
    // 10 rows give 160 + 24 + 4 = 188.
    m_editor->setFixedHeight(int(rows) * m_editor->fontMetrics().lineSpacing() + 24 + 4);
    // Connected once the initial text is in the editor, so only later changes come this way;
    // registerValue hands over the initial one.
    connect(m_editor, &QPlainTextEdit::textChanged, this,
            [this] { setValue(Json(toStdString(m_editor->toPlainText()))); });
    m_stack->addWidget(m_editor);
    auto *previewPage = new QWidget(m_stack);
    auto *previewLayout = new QVBoxLayout(previewPage);
    previewLayout->setContentsMargins(12, 12, 12, 12);
    m_previewText = makePreviewLabel(previewPage);
    // The layout adds 12 above and 12 below, which makes the preview page at least 200 high.
    m_previewText->setMinimumHeight(200 - 24);
    previewLayout->addWidget(m_previewText);
    m_stack->addWidget(previewPage);
    boxLayout->addWidget(m_stack);
    column()->addWidget(m_box);
    m_focusTarget = m_editor;
    styleBox(false);

    auto *errorRow = new QHBoxLayout;
    errorRow->setContentsMargins(12, 8, 0, 0);
    errorRow->addWidget(errorLabel());
    column()->addLayout(errorRow);
    registerValue(initial.is_string() ? initial : Json(), field.required ? validators::required() : Validator());
}

// The page is a child of the window, not of the field, and would otherwise stay on screen without
// it. The pointer is null if the page is already deleted.
MarkdownField::~MarkdownField()
{
    if (m_fullscreen)
        m_fullscreen->deleteLater();
}

// Defined here because the header only forward-declares MarkdownEditor, which cannot convert to
// its base class there.
QPlainTextEdit *MarkdownField::editor() const
{
    return m_editor;
}

// The selector uses the box's object name because labels, the stack and the editor derive from
// QFrame too and would get the same border. The name set in the constructor has to match.
void MarkdownField::styleBox(bool error)
{
    const auto &s = formScheme();
    m_box->setStyleSheet(u"QFrame#markdownBox { border: 1px solid %1; border-radius: 8px; background: %2; }"_qs.arg(
        cssColor(error ? s.error : s.outline), cssColor(s.surfaceContainerLowest)));
}

void MarkdownField::showError(const std::optional<QString> &error)
{
    FormControl::showError(error);
    styleBox(error.has_value());
}

// Font and colour are set at each switch, so the italic, muted look of "Nothing to preview" does
// not stay on once there is text.
void MarkdownField::setPreview(bool preview)
{
    m_preview = preview;
    setToggle(m_toggle, preview, 20);
    m_toolbar->setVisible(!preview);
    const QString text = m_editor->toPlainText();
    const auto &s = formScheme();
    QFont font = mediumBodyFont();
    font.setItalic(text.isEmpty());
    m_previewText->setFont(font);
    m_previewText->setStyleSheet(u"color: %1;"_qs.arg(cssColor(text.isEmpty() ? s.onSurfaceVariant : s.onSurface)));
    m_previewText->setText(text.isEmpty() ? u"Nothing to preview"_qs : text);
    m_stack->setCurrentIndex(preview ? 1 : 0);
}

// Builds the whole new text and replaces the old one in a single step. In an editor that never had
// a cursor the markup goes to the end: for "abc", start and end are both 3.
void MarkdownField::insertMarkdown(const QString &before, const QString &after)
{
    const QString text = m_editor->toPlainText();
    QTextCursor cursor = m_editor->textCursor();
    int start = cursor.selectionStart();
    int end = cursor.selectionEnd();
    if (!m_editor->hadCursor())
        start = end = int(text.size());
    // The namespace is spelled out because the member of the same name hides the free function.
    const MarkdownEdit edit = halvo_smart_forms::insertMarkdown(text, start, end, before, after);
    {
        // One value change for the whole edit.
        const QSignalBlocker block(m_editor);
        m_editor->setPlainText(edit.text);
    }
    // The toolbar's markup is the user's edit, as if typed.
    halvo_pluggable_ui::markAsTyped(m_editor);
    // Replacing the text moved the cursor to the start, so it is fetched again and put where the
    // edit wants it.
    cursor = m_editor->textCursor();
    cursor.setPosition(edit.cursor);
    m_editor->setTextCursor(cursor);
    m_editor->setFocus();
    // The blocked textChanged did not reach the form, so the value is set by hand.
    setValue(Json(toStdString(edit.text)));
}

void MarkdownField::openFullscreenEditor()
{
    // Becomes null by itself when the page is deleted; until then a second call opens nothing.
    if (m_fullscreen)
        return;
    // The callback lives in the page, which can outlast the field for a moment, so it holds a
    // guarded pointer and not a bare this.
    QPointer<MarkdownField> self(this);
    const QString before = m_editor->toPlainText();
    m_fullscreen = new FullscreenMarkdownEditor(window(), m_field.label(), before,
                                                [self, before](std::optional<QString> result) {
                                                    if (!self)
                                                        return;
                                                    // Going back gives no result: text, value and typed
                                                    // mark stay, and only the focus returns.
                                                    if (result) {
                                                        // Typed here or there, the text stays the user's.
                                                        const bool typed =
                                                            halvo_pluggable_ui::isTyped(self->m_editor) || *result != before;
                                                        // Clears the document's modified flag, so the typed
                                                        // state has to be read before this line.
                                                        self->m_editor->setPlainText(*result);
                                                        if (typed)
                                                            halvo_pluggable_ui::markAsTyped(self->m_editor);
                                                        self->setValue(Json(toStdString(*result)));
                                                    }
                                                    self->m_editor->setFocus();
                                                });
}

} // namespace halvo_smart_forms
