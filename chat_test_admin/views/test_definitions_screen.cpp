#include "chat_test_admin/views/test_definitions_screen.h"
#include "halvo_base/json/json_reader.h"

#include "chat_test_admin/services/captured_outcome.h"
#include "chat_test_admin/services/chat_test_api_client.h"
#include "chat_test_admin/services/chat_test_api_exception.h"
#include "halvo_pluggable_ui/views/kit/create_once.h"
#include "chat_test_admin/views/chat_test_widgets.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/views/kit/fitting_combo_box.h"
#include "halvo_pluggable_ui/views/kit/flow_layout.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/submit_guard.h"
#include "kavra_admin/views/fleet_widgets.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QDateTime>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace chat_test_admin {

using namespace halvo_pluggable_ui;
using kavra_admin::FleetLoadState;
using kavra_admin::FleetRowList;
using kavra_admin::FleetTile;

namespace {

// Deletes a definition once: after a delete whose answer did not come, or
// one answered "not there", the list tells whether it is gone, which is
// what the delete asked for.
QCoro::Task<void> deleteDefinitionOnce(const QWidget *page, std::shared_ptr<const ChatTestApiClient> client, QString id)
{
    halvo_pluggable_ui::DecideOnce decision(page, u"test-definition deletions"_qs, id);
    decision
        .lookingUpOn([](const std::exception_ptr &failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const ChatTestApiException &error) {
                return error.saysNotThere();
            } catch (...) {
            }
            return false;
        })
        .lookingUp([client, id](const halvo_pluggable_ui::DecideOnce::Earlier &) -> QCoro::Task<bool> {
            for (const TestDefinition &definition : co_await client->listDefinitions()) {
                if (definition.id == id)
                    co_return false;
            }
            co_return true;
        });
    co_await decision.run(u"delete"_qs, [client, id] { return client->deleteDefinition(id); });
}

MaterialIcon definitionIcon(const TestDefinition &definition)
{
    const QString name = definitionIconName(definition);
    if (name == u"mic")
        return MaterialIcon("mic");
    if (name == u"bolt")
        return MaterialIcon("bolt");
    return MaterialIcon("chat_bubble_outline");
}

QLabel *definitionDialogCaption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

QLabel *wrappedPlain(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The scrolling column of a dialog's content, 500 pixels wide.
QVBoxLayout *definitionDialogContent(QDialog *dialog, QVBoxLayout *outer)
{
    auto *scroll = new QScrollArea(dialog);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    content->setFixedWidth(500);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    scroll->setWidget(content);
    scroll->setMinimumWidth(500 + 16);
    outer->addWidget(scroll, 1);
    return column;
}

QHBoxLayout *definitionDialogActions(QVBoxLayout *outer)
{
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    outer->addLayout(actions);
    return actions;
}

QDialog *newDefinitionDialog(QDialog *dialog, const QString &name, const QString &title, QVBoxLayout **outer)
{
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::WindowModal);
    *outer = new QVBoxLayout(dialog);
    (*outer)->setContentsMargins(24, 20, 24, 16);
    (*outer)->setSpacing(16);
    auto *heading = new QLabel(title, dialog);
    heading->setTextFormat(Qt::PlainText);
    heading->setObjectName(u"dialogTitle"_qs);
    QFont font = heading->font();
    font.setPixelSize(22);
    heading->setFont(font);
    (*outer)->addWidget(heading);
    return dialog;
}

} // namespace

CreateDefinitionDialog::CreateDefinitionDialog(QWidget *parent)
    : QDialog(parent)
{
    QVBoxLayout *outer = nullptr;
    newDefinitionDialog(this, u"createDefinitionDialog"_qs, u"New Test Definition"_qs, &outer);
    QVBoxLayout *column = definitionDialogContent(this, outer);

    const auto field = [&](const QString &label, QWidget *input) {
        column->addWidget(new QLabel(label, this));
        column->addWidget(input);
    };
    m_title = new QLineEdit(this);
    m_title->setObjectName(u"titleField"_qs);
    m_title->setPlaceholderText(u"e.g. Kitchen renovation with image upload"_qs);
    field(u"Title *"_qs, m_title);
    m_contentId = new QLineEdit(this);
    m_contentId->setObjectName(u"contentIdField"_qs);
    m_contentId->setPlaceholderText(u"e.g. brimvale_kitchen"_qs);
    field(u"Content ID"_qs, m_contentId);
    m_language = new halvo_pluggable_ui::FittingComboBox(this);
    m_language->setObjectName(u"languageField"_qs);
    m_language->addItem(u"German (de-CH)"_qs, u"de-CH"_qs);
    m_language->addItem(u"French (fr-CH)"_qs, u"fr-CH"_qs);
    m_language->addItem(u"Italian (it-CH)"_qs, u"it-CH"_qs);
    m_language->addItem(u"English (en)"_qs, u"en"_qs);
    field(u"Language"_qs, m_language);

    column->addWidget(definitionDialogCaption(u"Target Chat Modes"_qs, this));
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    const ColorScheme &scheme = bubbleScheme();
    for (const auto &[mode, label] : chatModeChips()) {
        auto *chip = new QToolButton(this);
        chip->setObjectName(u"modeChip_"_qs + mode);
        chip->setText(label);
        chip->setCheckable(true);
        chip->setChecked(m_selection.contains(mode));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setToolButtonStyle(Qt::ToolButtonTextOnly);
        chip->setStyleSheet(u"QToolButton { border: 1px solid %1; border-radius: 8px; padding: 4px 12px; }"
                            "QToolButton:checked { background: %2; color: %3; border-color: %2; }"_qs.arg(
                                scheme.outline.name(), scheme.secondaryContainer.name(),
                                scheme.onSecondaryContainer.name()));
        connect(chip, &QToolButton::clicked, this, [this, chip, m = mode] { chip->setChecked(m_selection.toggle(m)); });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);

    m_coverage = new QPlainTextEdit(this);
    m_coverage->setObjectName(u"coverageField"_qs);
    m_coverage->setPlaceholderText(u"What should this test verify?"_qs);
    const int lineHeight = m_coverage->fontMetrics().lineSpacing();
    m_coverage->setFixedHeight(lineHeight * 3 + 16);
    field(u"Coverage Intent"_qs, m_coverage);
    column->addStretch(1);
    // A failed create says why here, with what was typed.
    m_failure = wrappedPlain(QString(), this);
    m_failure->setObjectName(u"saveFailure"_qs);
    setTextColor(m_failure, scheme.error);
    m_failure->hide();
    outer->addWidget(m_failure);

    QHBoxLayout *actions = definitionDialogActions(outer);
    auto *cancel = new QPushButton(u"Cancel"_qs, this);
    cancel->setObjectName(u"cancelButton"_qs);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(cancel);
    QPushButton *create = makeFilledButton(u"createButton"_qs, MaterialIcon("add"), u"Create"_qs, this);
    create->setIcon({});
    create->setDefault(true);
    actions->addWidget(create);
    m_save = new halvo_pluggable_ui::DialogSave(this);
    for (QWidget *control : std::initializer_list<QWidget *>{m_title, m_contentId, m_language, m_coverage, cancel})
        m_save->addControl(control);
    for (QToolButton *chip : findChildren<QToolButton *>())
        m_save->addControl(chip);
    m_save->addButton(create, u"Creating…"_qs);
    m_save->showFailureIn(m_failure, u"Creating the test definition: "_qs, u"chat_test_admin"_qs, platform::Language::english);
    connect(create, &QPushButton::clicked, this, [this] {
        const std::optional<halvo_base::Json> typed = body();
        if (!typed) {
            // Nothing to send without a title: say so where the title goes.
            m_failure->setText(u"Enter a title: a test definition needs one."_qs);
            m_failure->show();
            m_title->setFocus();
            return;
        }
        if (!m_sends) {
            accept();
            return;
        }
        m_save->run([sends = m_sends, typed = *typed] { return sends(typed); });
    });
}

void CreateDefinitionDialog::setSave(Save save)
{
    m_sends = std::move(save);
}

bool CreateDefinitionDialog::isSaving() const
{
    return m_save->isSaving();
}

std::optional<halvo_base::Json> CreateDefinitionDialog::body() const
{
    return createDefinitionBody(m_title->text(), m_contentId->text(), m_language->currentData().toString(),
                                m_selection.modes(), m_coverage->toPlainText());
}

TestDefinitionsScreen::TestDefinitionsScreen(std::shared_ptr<const ChatTestApiClient> client, QWidget *parent)
    : QWidget(parent)
    , m_client(std::move(client))
    , m_deletes(new halvo_pluggable_ui::SubmitGuard(this))
{
    setObjectName(u"testDefinitionsScreen"_qs);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *toolbar = new ChatTestToolbar(u"Test Definitions"_qs, this);
    m_filter = new SegmentedControl(localeSegments(), m_language, toolbar);
    m_filter->setObjectName(u"languageFilter"_qs);
    connect(m_filter, &SegmentedControl::valueChanged, this, [this](const QString &value) {
        m_language = value;
        halvo_log::runDetached(load());
    });
    toolbar->row()->addWidget(m_filter);
    toolbar->row()->addStretch(1);
    QPushButton *create = makeFilledButton(u"newTestButton"_qs, MaterialIcon("add"), u"New Test"_qs, toolbar);
    connect(create, &QPushButton::clicked, this, [this] { halvo_log::runDetached(createDefinition()); });
    toolbar->row()->addWidget(create);
    QToolButton *reload = makeIconButton(u"refreshButton"_qs, MaterialIcon("refresh"), u"Refresh"_qs, {}, 22, toolbar);
    connect(reload, &QToolButton::clicked, this, [this] { halvo_log::runDetached(load()); });
    toolbar->row()->addWidget(reload);
    column->addWidget(toolbar);
    column->addWidget(kavra_admin::fleetDivider(Qt::Horizontal, this));

    m_list = new FleetRowList(u"definitionList"_qs);
    m_state = new FleetLoadState(m_list,
                                 {u"No test definitions yet"_qs, MaterialIcon("description"), u"Create First Test"_qs,
                                  MaterialIcon("add")},
                                 this);
    m_state->setObjectName(u"definitionsState"_qs);
    if (auto *empty = m_state->findChild<QLabel *>(u"emptyText"_qs))
        setTextColor(empty, chatTestOutlineColor());
    connect(m_state, &FleetLoadState::retryRequested, this, [this] { halvo_log::runDetached(load()); });
    connect(m_state, &FleetLoadState::emptyActionRequested, this,
            [this] { halvo_log::runDetached(createDefinition()); });
    column->addWidget(m_state, 1);

    refresh();
    halvo_log::runDetached(load());
}

QCoro::Task<void> TestDefinitionsScreen::load()
{
    return runChatTestLoad(
        this, m_load, [this] { return m_client->listDefinitions(filterValue(m_language)); },
        [this](QList<TestDefinition> definitions) { m_definitions = std::move(definitions); }, [this] { refresh(); });
}

HALVO_DIALOG_WAY({"createDefinitionDialog", "chat-test-definitions", "newTestButton"});
HALVO_SUBMISSION_WAY("chat test definition");
QCoro::Task<void> TestDefinitionsScreen::createDefinition()
{
    QPointer self(this);
    QPointer<CreateDefinitionDialog> dialog = new CreateDefinitionDialog(this);
    // After a create that may have stored it, the same saved again looks for
    // a definition that holds every field sent and did not stand before the
    // create went out: one that stood before is another, however alike.
    dialog->setSave([creates = m_creates, client = m_client](halvo_base::Json body) mutable -> QCoro::Task<void> {
        const QString language = halvo_base::readString(body, "language");
        const auto matching = [client, body, language]() -> QCoro::Task<QStringList> {
            QStringList ids;
            for (const TestDefinition &definition : co_await client->listDefinitions(language)) {
                const halvo_base::Json held = definition.toJson();
                bool same = true;
                for (auto field = body.begin(); same && field != body.end(); ++field) {
                    const auto stored = held.find(field.key());
                    // A field sent empty is one the definition leaves out.
                    same = stored == held.end() ? field.value().is_null() : *stored == field.value();
                }
                if (same)
                    ids.append(definition.id);
            }
            co_return ids;
        };
        creates.readingBefore(matching);
        co_await creates.run(
            QString::fromStdString(body.dump()),
            [matching](halvo_pluggable_ui::CreateOnce::Earlier earlier) -> QCoro::Task<bool> {
                co_return earlier.anyNew(co_await matching());
            },
            [client, body]() -> QCoro::Task<void> { co_await client->createDefinition(body); });
    });
    dialog->open();
    const std::optional<int> answer = co_await DialogFinished{dialog};
    if (dialog)
        dialog->deleteLater();
    if (self && answer == QDialog::Accepted)
        co_await load();
}

QCoro::Task<void> TestDefinitionsScreen::changeThenLoad(QCoro::Task<void> change)
{
    QPointer self(this);
    const CapturedOutcome<void> outcome = co_await captureOutcome(std::move(change));
    if (!self)
        co_return;
    if (outcome.error) {
        MessageBar::showFailure(this, u"Error: "_qs + *outcome.error);
        co_return;
    }
    co_await load();
}

HALVO_DIALOG_WAY({"deleteDialog", "chat-test-definitions", "deleteButton"});
QCoro::Task<void> TestDefinitionsScreen::deleteDefinition(TestDefinition definition)
{
    QPointer self(this);
    auto *question = new QDialog(this);
    question->setAttribute(Qt::WA_DeleteOnClose);
    QVBoxLayout *outer = nullptr;
    newDefinitionDialog(question, u"deleteDialog"_qs, u"Delete Test Definition?"_qs, &outer);
    QLabel *text = wrappedPlain(u"Delete \"%1\"? This cannot be undone."_qs.arg(definition.title), question);
    text->setObjectName(u"deleteQuestion"_qs);
    outer->addWidget(text);
    QHBoxLayout *actions = definitionDialogActions(outer);
    auto *cancel = new QPushButton(u"Cancel"_qs, question);
    cancel->setObjectName(u"cancelButton"_qs);
    connect(cancel, &QPushButton::clicked, question, &QDialog::reject);
    actions->addWidget(cancel);
    QPushButton *confirm = makeFilledButton(u"confirmDelete"_qs, MaterialIcon("delete"), u"Delete"_qs, question);
    confirm->setIcon({});
    const ColorScheme &scheme = bubbleScheme();
    confirm->setStyleSheet(u"QPushButton { background: %1; color: %2; border: none; border-radius: 18px; "
                           "padding: 8px 20px; }"_qs.arg(scheme.error.name(), scheme.onError.name()));
    connect(confirm, &QPushButton::clicked, question, &QDialog::accept);
    actions->addWidget(confirm);
    question->open();
    const std::optional<int> answer = co_await DialogFinished{question};
    if (!self || answer != QDialog::Accepted)
        co_return;

    co_await changeThenLoad(deleteDefinitionOnce(this, m_client, definition.id));
}

HALVO_DIALOG_WAY({"definitionDetail", "chat-test-definitions", "definitionCard"});
void TestDefinitionsScreen::showDetail(const TestDefinition &definition)
{
    auto *dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QVBoxLayout *outer = nullptr;
    newDefinitionDialog(dialog, u"definitionDetail"_qs, definition.title, &outer);
    QVBoxLayout *column = definitionDialogContent(dialog, outer);
    if (definition.description)
        column->addWidget(wrappedPlain(*definition.description, dialog));

    auto *rows = new QFormLayout;
    rows->setHorizontalSpacing(12);
    rows->setVerticalSpacing(8);
    const auto addRow = [&](const QString &label, const QString &value) {
        auto *name = new QLabel(label, dialog);
        name->setFixedWidth(130);
        QFont font = name->font();
        font.setWeight(QFont::Medium);
        name->setFont(font);
        QLabel *shown = wrappedPlain(value, dialog);
        shown->setObjectName(u"detail_"_qs + label);
        rows->addRow(name, shown);
    };
    addRow(u"Language"_qs, definition.language);
    addRow(u"Content ID"_qs, definition.contentId.value_or(u"-"_qs));
    addRow(u"Chat Modes"_qs, definition.targetChatModes.join(u", "_qs));
    if (definition.projectDescriptionDetectionMode)
        addRow(u"Detection Mode"_qs, *definition.projectDescriptionDetectionMode);
    if (definition.voiceInputMode)
        addRow(u"Voice Mode"_qs, *definition.voiceInputMode);
    column->addLayout(rows);
    if (definition.coverageIntent) {
        column->addWidget(definitionDialogCaption(u"Coverage Intent"_qs, dialog));
        column->addWidget(wrappedPlain(*definition.coverageIntent, dialog));
    }
    if (!definition.tags.isEmpty()) {
        auto *tags = new QWidget(dialog);
        auto *flow = new FlowLayout(tags, 6, 6);
        for (const QString &tag : definition.tags)
            flow->addWidget(makeChatTestChip(tag, tags));
        column->addWidget(tags);
    }
    column->addStretch(1);
    QHBoxLayout *actions = definitionDialogActions(outer);
    auto *close = new QPushButton(u"Close"_qs, dialog);
    close->setObjectName(u"closeButton"_qs);
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    actions->addWidget(close);
    halvo_pluggable_ui::resizeOnScreen(dialog, {560, 480});
    dialog->open();
}

QWidget *TestDefinitionsScreen::makeCard(const TestDefinition &definition, QWidget *parent)
{
    const ColorScheme &scheme = bubbleScheme();
    auto *card = new FleetTile(parent);
    card->setObjectName(u"definitionCard"_qs);
    QLabel *icon = makeIconLabel(definitionIcon(definition), scheme.primary, 24);
    icon->setObjectName(u"definitionIcon_"_qs + definitionIconName(definition));
    card->setLeading(icon);
    card->setTitle(definition.title, labelFont(QFont::Medium));
    card->setSubtitle(definitionSubtitle(definition), smallBodyFont(), scheme.onSurfaceVariant);
    for (const QString &mode : definition.targetChatModes)
        card->addTrailing(makeChatTestChip(chatModeChipLabel(mode), card));
    QToolButton *remove = makeIconButton(u"deleteButton"_qs, MaterialIcon("delete"), u"Delete"_qs, {}, 20, card);
    m_deletes->addControl(remove);
    connect(remove, &QToolButton::clicked, this,
            [this, definition] { m_deletes->run([this, definition] { return deleteDefinition(definition); }); });
    card->addTrailing(remove);
    connect(card, &FleetTile::clicked, this, [this, definition] { showDetail(definition); });
    return card;
}

void TestDefinitionsScreen::refresh()
{
    fillChatTestList(m_state, m_list, m_load, m_definitions,
                     [this](const TestDefinition &definition, QWidget *parent) { return makeCard(definition, parent); });
    emit stateChanged();
}

} // namespace chat_test_admin
