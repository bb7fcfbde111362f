/*
 * Lets the user collect files for one form field, shown as a chip per file above a button that
 * opens the platform's file dialog. The chosen files live in the control's value: a change builds
 * a new list, stores it with setValue() and then calls redraw(), which reads it back through
 * files() and makes the chips anew. pickFiles() is a coroutine that waits for the dialog and may
 * resume after the field is gone. Failed checks colour the box, while a failing dialog shows a
 * notice for a few seconds.
 */
#include "halvo_smart_forms/views/file_picker_field.h"

#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "halvo_smart_forms/views/form_style.h"
#include "platform/interfaces/file_dialogs.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace halvo_smart_forms {

using halvo_pluggable_ui::cssColor;
using halvo_pluggable_ui::MaterialIcon;

namespace {

// One line of text cut with an ellipsis where it does not fit.
class ElidedLabel : public QLabel
{
public:
    ElidedLabel(const QString &text, QWidget *parent)
        : QLabel(parent)
        , m_full(text)
    {
        // File names are shown letter for letter; with automatic format detection a name
        // containing tags could be rendered as rich text.
        setTextFormat(Qt::PlainText);
        // Ignoring the size hint keeps a long name from widening the chip: the label takes the
        // width the row has left, down to 40 pixels.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(40);
        halvo_pluggable_ui::setPlainToolTip(this, text);
        setText(text);
    }
    const QString &fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // Cuts from the full name each time, not from the text shown, so that characters come back
        // when the label grows.
        setText(halvo_pluggable_ui::elideLine(m_full, fontMetrics(), width()));
    }

private:
    QString m_full;
};

} // namespace

FilePickerField::FilePickerField(FormState &form, const QString &name, const SchemaField &field,
                                 const SmartFormConfig &config, const Json &initial,
                                 std::shared_ptr<platform::FileDialogs> dialogs, QWidget *parent)
    : FormControl(form, name, parent)
    , m_dialogs(std::move(dialogs))
{
    Q_UNUSED(config);
    const auto &s = formScheme();
    m_box = new QFrame(this);
    m_box->setObjectName(u"fileBox"_qs);
    auto *box = new QVBoxLayout(m_box);
    box->setContentsMargins(16, 12, 16, 16);
    box->setSpacing(0);
    auto *title = makePlainLabel(field.label(), m_box);
    title->setFont(smallTitleFont());
    box->addWidget(title);
    box->addSpacing(10);
    m_chips = new QVBoxLayout;
    m_chips->setContentsMargins(0, 0, 0, 0);
    m_chips->setSpacing(0);
    box->addLayout(m_chips);
    m_pick = new QPushButton(m_box);
    m_pick->setObjectName(name + u"_input"_qs);
    m_pick->setIcon(halvo_pluggable_ui::materialQIcon(MaterialIcon("attach_file"), s.primary, 18));
    m_pick->setCursor(Qt::PointingHandCursor);
    styleOutlinedButton(m_pick);
    // The returned task is not kept. The coroutine starts right away and goes on by itself after
    // the click handler has returned.
    connect(m_pick, &QPushButton::clicked, this, [this] { pickFiles(); });
    auto *pickRow = new QHBoxLayout;
    pickRow->addWidget(m_pick);
    pickRow->addStretch();
    box->addLayout(pickRow);
    column()->addWidget(m_box);
    m_focusTarget = m_pick;

    m_notice = makePlainLabel({}, this);
    m_notice->setObjectName(u"fileNotice"_qs);
    m_notice->setStyleSheet(u"QLabel { background: %1; color: %2; border-radius: 4px; padding: 8px 12px; }"_qs.arg(
        cssColor(s.error), cssColor(s.onError)));
    m_notice->hide();
    m_noticeTimer = new QTimer(this);
    // The notice hides after 4 seconds. Starting the timer again while it runs begins the 4
    // seconds anew, so a second error gets its full time.
    m_noticeTimer->setSingleShot(true);
    m_noticeTimer->setInterval(4000);
    connect(m_noticeTimer, &QTimer::timeout, m_notice, &QLabel::hide);

    auto *errorRow = new QHBoxLayout;
    errorRow->setContentsMargins(12, 4, 0, 0);
    errorRow->addWidget(errorLabel());
    column()->addLayout(errorRow);
    column()->addWidget(m_notice);

    const auto start = parseInitialFiles(initial);
    // The value must be registered before redraw(), which draws what files() returns. An initial
    // value that yields no file list starts as null, and an optional field gets an empty
    // validator.
    registerValue(start ? filesValue(*start) : Json(),
                  field.required ? validators::required(u"Please select a file"_qs) : Validator());
    redraw();
}

QList<QWidget *> FilePickerField::chips() const
{
    QList<QWidget *> out;
    for (int i = 0; i < m_chips->count(); ++i) {
        // The layout also holds the spacing that redraw() adds below the chips. It has no widget,
        // so one file gives one entry here and not two.
        if (QWidget *w = m_chips->itemAt(i)->widget())
            out.append(w);
    }
    return out;
}

QString FilePickerField::notice() const
{
    // isHidden() tells whether the notice was taken down, whether or not the window is on screen.
    return m_notice->isHidden() ? QString() : m_notice->text();
}

QWidget *FilePickerField::makeChip(const FileEntry &file, int index)
{
    const auto &s = formScheme();
    auto *holder = new QWidget(m_box);
    holder->setObjectName(u"fileChip"_qs);
    auto *outer = new QVBoxLayout(holder);
    // The gap of 8 below a chip belongs to its holder, so it disappears together with the chip.
    outer->setContentsMargins(0, 0, 0, 8);
    auto *chip = new QFrame(holder);
    chip->setObjectName(u"fileChipBox"_qs);
    chip->setStyleSheet(u"QFrame#fileChipBox { background: %1; border-radius: 8px; }"_qs.arg(
        cssColor(s.surfaceContainerHighest)));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    const auto icon = halvo_pluggable_ui::materialIconByName(fileIconName(file.name))
                          .value_or(MaterialIcon("insert_drive_file"));
    auto *iconLabel = halvo_pluggable_ui::makeShellIcon(icon, s.primary, 20, chip);
    iconLabel->setObjectName(u"fileIcon"_qs);
    // Keeps the icon's name readable from outside, as it cannot be told from the drawn icon; the
    // tests look at it.
    iconLabel->setProperty("iconName", fileIconName(file.name));
    row->addWidget(iconLabel);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *name = new ElidedLabel(file.name, chip);
    name->setObjectName(u"fileName"_qs);
    name->setFont(mediumBodyFont());
    texts->addWidget(name);
    // A file known only by its path has size 0; it gets no size line instead of a misleading zero.
    if (file.size > 0) {
        auto *size = makePlainLabel(formatFileSize(file.size), chip);
        size->setObjectName(u"fileSize"_qs);
        size->setFont(smallBodyFont());
        size->setStyleSheet(u"color: %1;"_qs.arg(cssColor(s.onSurfaceVariant)));
        texts->addWidget(size);
    }
    row->addLayout(texts, 1);
    auto *remove = new QToolButton(chip);
    remove->setObjectName(u"fileRemove"_qs);
    remove->setIcon(halvo_pluggable_ui::materialQIcon(MaterialIcon("close"), s.onSurfaceVariant, 18));
    remove->setIconSize(QSize(18, 18));
    remove->setAutoRaise(true);
    remove->setToolTip(u"Remove"_qs);
    // Several chips can carry the same button, so the file name tells them apart for a screen
    // reader.
    remove->setAccessibleName(u"Remove "_qs + file.name);
    remove->setStyleSheet(u"QToolButton { border: none; padding: 0; }"_qs);
    // The index is fixed when the chip is made. It stays right because redraw() makes all chips
    // anew after each change of the list.
    connect(remove, &QToolButton::clicked, this, [this, index] { removeFile(index); });
    row->addWidget(remove);
    outer->addWidget(chip);
    return holder;
}

void FilePickerField::redraw()
{
    while (QLayoutItem *item = m_chips->takeAt(0)) {
        // When a file is removed, this runs inside the click of a button on one of these chips.
        // The chip is therefore handed to retireWidget() and not deleted on the spot. The layout
        // item belongs to the caller after takeAt() and is deleted by hand.
        halvo_pluggable_ui::retireWidget(item->widget());
        delete item;
    }
    const QList<FileEntry> chosen = files();
    for (int i = 0; i < chosen.size(); ++i)
        m_chips->addWidget(makeChip(chosen[i], i));
    if (!chosen.isEmpty())
        m_chips->addSpacing(4);
    m_pick->setText(chosen.isEmpty() ? u"Select File"_qs : u"Add More"_qs);
}

void FilePickerField::removeFile(int index)
{
    QList<FileEntry> chosen = files();
    // An index outside the list changes nothing, so neither the value nor the chips are touched.
    if (index < 0 || index >= chosen.size())
        return;
    chosen.removeAt(index);
    setValue(filesValue(chosen));
    redraw();
    // The clicked button goes away with its chip, so the focus moves to the one button that stays.
    m_pick->setFocus();
}

HALVO_DIALOG_WAY({"fileDialog", "page:entityDetailScreen", "filePickerButton"});
QCoro::Task<void> FilePickerField::pickFiles()
{
    if (!m_dialogs)
        co_return;
    // The user may close the form while the dialog is open. After the wait, `self` is checked
    // before any member is used, because `this` may no longer exist.
    QPointer<FilePickerField> self(this);
    // The local copy keeps the dialog service alive during the wait, even if the field and its own
    // pointer are destroyed.
    const auto dialogs = m_dialogs;
    const platform::OpenFileResult result = co_await dialogs->openFiles(this, platform::OpenFileRequest{});
    // Files chosen after the field left the screen have nowhere to go.
    if (!self)
        co_return;
    // An error ends the call before the value is touched, so the files chosen earlier stay.
    if (result.error) {
        m_notice->setText(u"Error picking file: "_qs + *result.error);
        m_notice->show();
        m_noticeTimer->start();
        co_return;
    }
    // An empty result means that the user cancelled. Returning here avoids setting the same value
    // again.
    if (result.files.isEmpty())
        co_return;
    // The list is read after the wait and not before it, so a file removed while the dialog was
    // open does not come back. New files go to the end and are not compared with those already
    // there.
    QList<FileEntry> chosen = files();
    for (const platform::PickedFile &file : result.files)
        chosen.append(FileEntry{file.path, file.name, file.size});
    setValue(filesValue(chosen));
    redraw();
}

void FilePickerField::showError(const std::optional<QString> &error)
{
    FormControl::showError(error);
    const auto &s = formScheme();
    // The selector names the box, since a border set for every QFrame would also appear on the
    // labels and chips inside. Without an error the normal outline colour returns.
    m_box->setStyleSheet(u"QFrame#fileBox { border: 1px solid %1; border-radius: 8px; }"_qs.arg(
        cssColor(error ? s.error : s.outline)));
}

} // namespace halvo_smart_forms
