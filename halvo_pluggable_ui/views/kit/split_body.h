#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace halvo_pluggable_ui {

class RootNavigator;

// A list and its detail, the one way every list-with-detail screen lays
// them out: from `breakpoint` pixels on, and where the detail keeps at least
// `detailMinWidth` beside the list's least width, the list stands at
// `listWidth` (narrower down to its least where the detail needs the room)
// with a divider and the detail pane beside it; below, the list alone fills
// the body.
//
// What is open stays open through a change of width. The screen says what
// it opened (openDetail, wide or narrow alike) and keeps that record in the
// pane. Where the body is narrow, or folds while a detail is open, the pane
// itself moves onto a page over the body (a PageBar with the title and a back
// arrow, on a navigator of the body's own); where the body widens again, the
// same pane goes back beside the list and the page goes. The pane is moved,
// never made anew, so what was typed into it, its focus and its scroll
// position go with it. The page's back arrow (or Escape) leaves the record
// selected and the list alone; the next fold opens it again.
class SplitBody : public QWidget
{
    Q_OBJECT
public:
    // The detail's least width beside the list, and the list's.
    static constexpr int kDetailMinWidth = 360;
    static constexpr int kListMinWidth = 280;

    SplitBody(int breakpoint, int listWidth, QWidget *list, QWidget *detail, QWidget *parent = nullptr,
              int detailMinWidth = kDetailMinWidth);
    ~SplitBody() override;

    bool isWide() const { return m_wide; }
    // The list's least width beside the detail (kListMinWidth unless set):
    // the width at which its rows still show what tells them apart (a log
    // entry's event, a session's counts). Where the detail would leave it
    // less, the list stands alone.
    void setListLeastWidth(int width);

    // The pane now shows a record the user opened, called `title`: where
    // the list stands alone, the pane shows as its page.
    void openDetail(const QString &title);
    // The open record went (deleted, filtered away): its page closes.
    void closeDetail();
    bool hasOpenDetail() const { return m_open; }
    // The page the pane shows on while the body is narrow, or null.
    QWidget *detailPage() const { return m_page; }
    bool showsDetailPage() const { return m_page != nullptr; }
    QWidget *list() const { return m_list; }
    // The detail's page asks before its back arrow or Escape closes it where
    // the pane holds typed text, instead of taking the text back beside the
    // list (a terminal's composer, whose draft the register of unsaved work
    // keeps: "Verwerfen" drops it there).
    void askBeforeClosingPage() { m_pageKeepsTyped = false; }
    QWidget *detail() const { return m_detail; }

signals:
    void wideChanged(bool wide);
    // The user went back from the detail's page to the list.
    void detailPageClosed();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void apply();
    void showPage();
    void closePage();
    void onPageRemoved();
    // Moves the pane into `into` (the page or the row beside the list), runs
    // `thenShow`, and keeps the pane's focus and scroll position.
    void moveDetail(QWidget *into, const std::function<void()> &thenShow = {});

    int m_breakpoint;
    int m_listWidth;
    int m_listLeastWidth = kListMinWidth;
    int m_detailMinWidth;
    QWidget *m_list;
    QWidget *m_divider;
    QWidget *m_detail;
    QWidget *m_row;
    RootNavigator *m_navigator;
    QPointer<QWidget> m_page;
    QString m_title;
    bool m_wide = false;
    bool m_sized = false;
    bool m_open = false;
    // The user went back from the page; the next fold opens it again.
    bool m_dismissed = false;
    bool m_closingPage = false;
    bool m_pageKeepsTyped = true;
};

} // namespace halvo_pluggable_ui
