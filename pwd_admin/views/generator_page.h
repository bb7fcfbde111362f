#pragma once

#include "halvo_pwd_manager/generators/password_generator.h"

#include <QWidget>

#include <memory>

class QLabel;
class QSlider;

namespace platform {
class Clipboard;
}

namespace halvo_pwd_manager {
class EntropyMeter;
}

namespace pwd_admin {

// A stand-alone password generator: the password, its strength, the length
// and the four character classes (every change makes a new password),
// "Generate" and "Copy". Needs no vault and keeps nothing.
class GeneratorPage final : public QWidget
{
    Q_OBJECT
public:
    explicit GeneratorPage(std::shared_ptr<platform::Clipboard> clipboard, QWidget *parent = nullptr);

    const QString &generated() const { return m_generated; }
    const halvo_pwd_manager::PasswordGeneratorConfig &config() const { return m_config; }
    void regenerate();
    void copy();

private:
    std::shared_ptr<platform::Clipboard> m_clipboard;
    halvo_pwd_manager::PasswordGenerator m_generator;
    halvo_pwd_manager::PasswordGeneratorConfig m_config;
    QString m_generated;
    QLabel *m_text = nullptr;
    halvo_pwd_manager::EntropyMeter *m_meter = nullptr;
    QLabel *m_length = nullptr;
};

} // namespace pwd_admin
