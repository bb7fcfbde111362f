#pragma once

#include "kavra_admin/views/fleet_widgets.h"
#include "chat_test_admin/views/chat_test_widgets.h"
#include "halvo_base/json/json_reader.h"

#include "chat_test_admin/services/captured_outcome.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;

namespace chat_test_admin {

class SegmentedControl;
class TtsCacheClient;

// The text-to-speech service's cached audio, filtered by locale, with the
// cache's total count. It only reads; "Play" plays nothing yet. Loads when
// opened, on a locale change and on request; an answer that a newer load
// has superseded is dropped.
class TtsCacheView final : public QWidget
{
    Q_OBJECT
public:
    // The key goes into the requests' header only.
    TtsCacheView(const QString &ttsBaseUrl, const QString &ttsApiKey, QWidget *parent = nullptr);
    ~TtsCacheView() override;

    QCoro::Task<void> load();

    bool isLoading() const { return m_load.loading; }
    const QList<halvo_base::Json> &artifacts() const { return m_artifacts; }
    const std::optional<halvo_base::Json> &stats() const { return m_stats; }
    const std::optional<QString> &error() const { return m_load.error; }

signals:
    void stateChanged();

private:
    void refresh();
    QWidget *makeCard(const halvo_base::Json &artifact, QWidget *parent);

    std::shared_ptr<const TtsCacheClient> m_client;
    QList<halvo_base::Json> m_artifacts;
    std::optional<halvo_base::Json> m_stats;
    ChatTestLoad m_load;
    QString m_locale = u"all"_qs;

    SegmentedControl *m_filter = nullptr;
    QLabel *m_count = nullptr;
    kavra_admin::FleetLoadState *m_state = nullptr;
    kavra_admin::FleetRowList *m_list = nullptr;
};

// Shown instead of the cache view while the text-to-speech address or key
// is not configured.
QWidget *makeTtsUnavailablePage(QWidget *parent);

} // namespace chat_test_admin
