/*
 * Applies the split-tab rules to the search tab (0) and the grid tab (1). The constructor stores
 * each tab's splitter, panes and buttons once. Each resize of a lower pane re-runs evaluate, which
 * places that tab's buttons and shows or hides them. A click moves the split by whole steps, then
 * hides the button that was clicked.
 */
#include "ui/panel_rules.h"

#include "ui/clip_panel.h"
#include "ui/radio_group.h"
#include "ui/window_host.h"

#include <QLabel>
#include <QSplitter>
#include <QToolButton>

namespace darvick::ui {

// The step count is rounded up, so the result may pass the target by less than one step. With
// height 125, target 120 and step 10, one step gives 115; height 200 gives eight steps and exactly
// 120.
int collapsedHeight(int height, int target, int step) {
    int m = std::max(1, (height - target + step - 1) / step);
    if (height - target <= 0)
        m = 1;
    return height - m * step;
}

// Mirrors collapsedHeight: height 100, target 127 and step 10 give three steps and 130.
int expandedHeight(int height, int target, int step) {
    int m = std::max(1, (target - height + step - 1) / step);
    if (target - height <= 0)
        m = 1;
    return height + m * step;
}

PanelRules::PanelRules(WindowHost& w) : QObject(w.hostWindow()), w_(w) {
    const MainControls& c = w.controls();
    tabs_[0] = {c.Splitter1, c.Panel3, c.Panel10, c.SpeedButton1d, c.SpeedButton1u};
    tabs_[1] = {c.Splitter4, c.Panel15, c.Panel16, c.SpeedButton2d, c.SpeedButton2u};
    for (int t = 0; t < 2; ++t) {
        Tab& tab = tabs_[t];
        connect(tab.lower, &ClipPanel::resized, this, [this, t] { evaluate(t); });
        connect(tab.collapse, &QToolButton::clicked, this, [this, t] { click(t, true); });
        connect(tab.expand, &QToolButton::clicked, this, [this, t] { click(t, false); });
    }
}

// Both reference lines are measured in the lower pane's coordinates, so they compare directly with
// its height.
int PanelRules::reference(int t) const {
    if (t == 0) {
        QWidget* group = w_.controls().RadioGroup1;
        return group->mapTo(tabs_[0].lower, QPoint(0, group->height())).y();
    }
    QWidget* note = w_.controls().Label12;
    return note->mapTo(tabs_[1].lower, QPoint(0, 0)).y();
}

int PanelRules::expandBelow(int t) const {
    return t == 0 ? reference(t) : reference(t) + w_.px(20 * w_.scaleUnit());
}

bool PanelRules::lowerAreaFits(int t) const {
    return tabs_[t].lower->height() >= expandBelow(t);
}

void PanelRules::fitLowerArea(int t) {
    if (!lowerAreaFits(t))
        click(t, false);
    evaluate(t);
}

void PanelRules::update() {
    evaluate(0);
    evaluate(1);
}

void PanelRules::evaluate(int t) {
    Tab& tab = tabs_[t];
    const int s = w_.scaleUnit();
    tab.lower->setMinimumHeight(w_.px(32 * s));
    tab.collapse->move(tab.lower->width() - tab.collapse->width() - 2, 2);
    tab.expand->move(tab.lower->width() - tab.expand->width() - 2, 2);
    tab.collapse->raise();
    tab.expand->raise();
    const int h = tab.lower->height();
    const int ref = reference(t);
    const int low = expandBelow(t);
    // Between low and high neither button shows, so a height near the click target does not flip
    // buttons back and forth. For tab 0 this band runs from ref to ref+20·s.
    const int high = t == 0 ? ref + w_.px(20 * s) : ref + w_.px(40 * s);
    tab.expand->setVisible(h < low);
    tab.collapse->setVisible(h > high);
}

void PanelRules::click(int t, bool collapse) {
    Tab& tab = tabs_[t];
    QToolButton* button = collapse ? tab.collapse : tab.expand;
    button->setEnabled(false);
    const int s = w_.scaleUnit();
    const int target = reference(t) + w_.px((t == 0 ? 10 : 36) * s);
    const int step = w_.px(5 * s);
    const int h = tab.lower->height();
    const int total = tab.upper->height() + h;
    int lower = collapse ? collapsedHeight(h, target, step) : expandedHeight(h, target, step);
    // A tab too small for both least heights favours the lower panel's, with no invalid range.
    lower = std::max(std::min(lower, total - tab.upper->minimumHeight()), tab.lower->minimumHeight());
    tab.splitter->setSizes({total - lower, lower});
    // Setting the sizes resizes the lower pane, and its resized signal re-runs evaluate, which
    // decides whether this button shows again.
    button->hide();
    button->setEnabled(true);
}

} // namespace darvick::ui
