#pragma once

#include "halvo_pluggable_ui/views/kit/create_once.h"
#include "halvo_pluggable_ui/views/kit/submit_guard.h"

#include "gateway_admin/state/gateway_state.h"
#include "halvo_pluggable_ui/views/kit/list_widgets_fwd.h"
#include "platform/interfaces/clipboard.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace halvo_smart_forms {
class SmartForm;
}

namespace gateway_admin {

// The edit form's start: the service's JSON form, its headers as a JSON
// object of masked values.
Json serviceFormStart(const Service &service);
// The values an edit sends: without "upstream_headers" while that field
// still holds the text it started with; otherwise every header whose value
// is still its mask gets its stored value back.
Json serviceEditValues(const Service &service, Json values);

// Where the services' form and "Create from Clipboard" create.
inline const QString kServicesTarget = u"gateway/services"_qs;

// Adds (no service) or edits a protected service.
class ServiceFormDialog final : public QDialog
{
    Q_OBJECT
public:
    // A create that may have stored its service is looked for first when
    // the same is saved again, also from a dialog opened anew.
    ServiceFormDialog(std::shared_ptr<GatewayProviders> providers, std::optional<Service> service,
                      QWidget *parent = nullptr);

    halvo_smart_forms::SmartForm *form() const { return m_form; }
    // Creates or updates; a failure leaves the dialog open and passes on.
    QCoro::Task<void> submit(Json values);

private:
    std::shared_ptr<GatewayProviders> m_providers;
    std::optional<Service> m_service;
    halvo_pluggable_ui::CreateOnce m_creates{this, kServicesTarget};
    halvo_smart_forms::SmartForm *m_form = nullptr;
};

// The protected services: a count, "Create from Clipboard", "Add Service",
// and one expandable card per service with Delete, Copy JSON, Update from
// Clipboard and Edit.
class ServicesScreen final : public QWidget
{
    Q_OBJECT
public:
    ServicesScreen(std::shared_ptr<GatewayProviders> providers, std::shared_ptr<platform::Clipboard> clipboard,
                   QWidget *parent = nullptr);
    ~ServicesScreen() override;

    ServiceFormDialog *formDialog() const { return m_dialog; }
    void showFormDialog(std::optional<Service> service);
    void copyJson(const Service &service);
    QCoro::Task<void> createFromClipboard();
    QCoro::Task<void> updateFromClipboard(Service service);
    QCoro::Task<void> confirmDelete(Service service);

private:
    void redraw();
    QWidget *makeTile(const Service &service, QWidget *parent);
    void say(const QString &text, std::chrono::milliseconds duration = std::chrono::milliseconds(4000));

    std::shared_ptr<GatewayProviders> m_providers;
    std::shared_ptr<platform::Clipboard> m_clipboard;
    halvo_pluggable_ui::LoadStateView *m_state = nullptr;
    class QLabel *m_count = nullptr;
    halvo_pluggable_ui::RowList *m_list = nullptr;
    std::unique_ptr<AsyncFamily<Unit, QList<Service>>::Watch> m_watch;
    QPointer<ServiceFormDialog> m_dialog;
    // The creates of "Create from Clipboard", which the form shares.
    halvo_pluggable_ui::CreateOnce m_creates{this, kServicesTarget};
    // The paste buttons' press while its create runs.
    halvo_pluggable_ui::SubmitGuard *m_pasting = nullptr;
};

} // namespace gateway_admin
