#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QToolButton;

namespace halvo_pluggable_ui {

class DocumentTtsController;

// The band that shows and steers a document's reading: progress, "Satz i/n"
// and the buttons back 30 s, pause or continue, forward 30 s and cancel.
// Hidden while nothing is read; where the system has no speech engine it
// says so in place of the position.
class TtsControlStrip : public QWidget
{
    Q_OBJECT
public:
    explicit TtsControlStrip(DocumentTtsController &controller, QWidget *parent = nullptr);

    QString positionText() const;

private:
    void refresh();

    QPointer<DocumentTtsController> m_controller;
    QWidget *m_progress = nullptr;
    QLabel *m_position = nullptr;
    QToolButton *m_back = nullptr;
    QToolButton *m_playPause = nullptr;
    QToolButton *m_forward = nullptr;
    QToolButton *m_stop = nullptr;
};

} // namespace halvo_pluggable_ui
