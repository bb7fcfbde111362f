#include "halvo_ai_kavra_app/startup/app_entry.h"

#include "halvo_ai_kavra_app/startup/app_info.h"

#include <QLabel>
#include <QMainWindow>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app {

void startApp(QMainWindow &window, const platform::PlatformServices &services)
{
    Q_ASSERT(services.complete());
    window.setWindowTitle(AppInfo::title());
    window.setMinimumSize(AppInfo::minimumWidth(), AppInfo::minimumHeight());

    auto *root = new QWidget(&window);
    root->setObjectName(QStringLiteral("appRoot"));
    auto *layout = new QVBoxLayout(root);
    auto *title = new QLabel(AppInfo::title(), root);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    window.setCentralWidget(root);
}

} // namespace halvo_ai_kavra_app
