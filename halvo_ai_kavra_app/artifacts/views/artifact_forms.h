#pragma once

#include "halvo_ai_kavra_app/artifacts/views/artifact_detail_screen.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace halvo_ai_kavra_app::artifacts {

// The form's Anlegen/Hinzufügen and Abbrechen buttons with the progress
// shown while a request runs.
class ArtifactFormButtons;

// Creates a child artifact under a parent. The slug follows the title until
// the operator types a slug of their own; emptying the slug field hands it
// back to the title.
class SubArtifactAddScreen final : public QWidget
{
    Q_OBJECT
public:
    SubArtifactAddScreen(ArtifactScreenServices services, QString tenant, QString parentSlug, QString parentTitle,
                         std::function<void(QString)> onCreated, QWidget *parent = nullptr);

    // Validates, sends, reports, calls back and closes; a press while a
    // request runs does nothing.
    QCoro::Task<void> submit();
    bool submitting() const;
    bool slugOverridden() const { return m_slugOverridden; }

private:
    void onTitleChanged();
    void onSlugChanged();
    bool validate();

    ArtifactScreenServices m_services;
    QString m_tenant;
    QString m_parentSlug;
    std::function<void(QString)> m_onCreated;
    bool m_slugOverridden = false;
    QLineEdit *m_title = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QLineEdit *m_slug = nullptr;
    QLabel *m_titleError = nullptr;
    QLabel *m_slugError = nullptr;
    QLabel *m_slugHelp = nullptr;
    ArtifactFormButtons *m_buttons = nullptr;
};

// Adds a requirement to an artifact.
class RequirementAddScreen final : public QWidget
{
    Q_OBJECT
public:
    RequirementAddScreen(ArtifactScreenServices services, QString artifactSlug, QString artifactTitle,
                         std::function<void(QString, QString)> onCreated, QWidget *parent = nullptr);

    QCoro::Task<void> submit();
    bool submitting() const;

private:
    ArtifactScreenServices m_services;
    QString m_artifactSlug;
    std::function<void(QString, QString)> m_onCreated;
    QPlainTextEdit *m_statement = nullptr;
    QComboBox *m_priority = nullptr;
    QPlainTextEdit *m_rationale = nullptr;
    QLabel *m_statementError = nullptr;
    ArtifactFormButtons *m_buttons = nullptr;
};

} // namespace halvo_ai_kavra_app::artifacts
