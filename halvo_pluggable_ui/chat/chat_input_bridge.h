#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

namespace halvo_pluggable_ui {

// A chat text field as the bridge sees it. The views wrap their input widget
// in one; the bridge forgets a field when it is destroyed.
class ChatInputField : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual QString text() const = 0;
    // Replaces the text and puts the caret at its end.
    virtual void setTextWithCaretAtEnd(const QString &text) = 0;
    virtual void requestFocus() = 0;
};

// The one place through which dictation writes into whichever chat input is
// active, and marks the next send as spoken. Process-wide, UI thread only.
class ChatInputBridge
{
public:
    static ChatInputBridge &instance();

    // Makes `field` the target, replacing any earlier one.
    void attach(ChatInputField *field);
    // Clears the target, but only when `field` is the attached one, so an
    // older view going away does not cut off a newer one.
    void detach(ChatInputField *field);
    ChatInputField *attachedField() const { return m_field.data(); }

    // Appends the trimmed text to the attached field, separated by a blank
    // unless the field is empty or ends in a blank or line break, focuses it
    // and marks the next send as spoken. False when no field is attached;
    // blank text changes nothing and answers true.
    bool appendText(const QString &text);

    void markNextSubmitAsVoice() { m_nextSubmitIsVoice = true; }
    // Whether the next send was dictated; resets the mark.
    bool consumeNextSubmitIsVoice();
    bool nextSubmitIsVoice() const { return m_nextSubmitIsVoice; }

private:
    QPointer<ChatInputField> m_field;
    bool m_nextSubmitIsVoice = false;
};

} // namespace halvo_pluggable_ui
