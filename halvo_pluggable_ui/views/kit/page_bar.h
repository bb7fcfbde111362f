#pragma once

#include <QFrame>

class QHBoxLayout;
class QLabel;

namespace halvo_pluggable_ui {

class RootNavigator;

// The bar of a page pushed over the application: a back arrow, the title,
// the page's own controls and, at the right end, the room of the floating
// controls (OverlaySlot).
class PageBar : public QFrame
{
    Q_OBJECT
public:
    PageBar(const QString &title, QWidget *parent = nullptr);
    void addAction(QWidget *widget);
    QString titleText() const;
    // Tab reaches the bar's own controls (a form's "Save") after the last
    // control of the page below it, before it leaves the page. Done when
    // the bar shows; a page that builds its content later calls it again.
    void putActionsAfterContent();

signals:
    // The back arrow was pressed, and where the page held typed input the
    // user chose to drop it.
    void backRequested();

protected:
    // The back arrow shows only where it leads somewhere: on a page pushed
    // over the application or shown as a window of its own. A page that the
    // shell shows for a route of the navigation has nothing to go back to.
    void showEvent(QShowEvent *event) override;

private:
    QWidget *m_back = nullptr;
    QHBoxLayout *m_row = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_slot = nullptr;
};

// The bar of a screen that stands on a route the shell shows without its
// own app bar: the title and the given controls (taken over), 56 high, no
// back arrow.
QFrame *makeScreenBar(QWidget *parent, const QString &title, const QList<QWidget *> &controls);

// Makes `page` a page of its own: the surface colour, the title as window
// title, a column layout (without margins) with a PageBar on top whose back
// arrow closes the page. The page's content goes below the bar. A plug-in
// whose view is such a page shows no app bar of the shell's: the page's bar
// is the one bar.
PageBar *setUpPage(QWidget *page, const QString &title);

// Shows `page` over the application on the navigator that holds `from`
// (the root navigator); without one, as a window of its own.
void pushPage(QWidget *from, QWidget *page);
// Puts `page` in the place of `current`, which goes; where `current` holds
// text the user typed, after asking (closeAfterAsking). Where the user stays,
// `page` is deleted.
void replacePage(QWidget *current, QWidget *page);
// Closes a page opened by pushPage.
void popPage(QWidget *page);
// Goes back from `page` as its back arrow does: through the arrow's own
// handling where the page has a PageBar, else by popPage.
void goBackFrom(QWidget *page);
// The navigator that holds `widget`, or null.
RootNavigator *navigatorOf(QWidget *widget);
// Whether `widget` is still on an open page of a shown window: also while a
// page pushed over it (or another page of its stack) hides it, no longer once
// its page was closed or it was hidden itself. A screen that started a
// request takes the answer while this holds; it is not whether it can be
// seen.
bool isOnOpenPage(const QWidget *widget);
// Whether closing `page` leads back somewhere: it was pushed over the
// application, or it is a window of its own.
bool canClosePage(const QWidget *page);

} // namespace halvo_pluggable_ui
