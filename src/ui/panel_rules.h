#pragma once
// The two split tabs' rules: the lower area never shorter than 32·s, and the collapse/expand buttons
// that appear by the lower area's height and move the split in steps of 5·s towards a target.

#include <QObject>

class QSplitter;
class QToolButton;
class QWidget;

namespace darvick::ui {

class ClipPanel;
class WindowHost;

// The lower area's height after a collapse (towards smaller) or an expand, moving in whole steps of
// step towards target; at least one step is always moved.
int collapsedHeight(int height, int target, int step);
int expandedHeight(int height, int target, int step);

class PanelRules : public QObject {
    Q_OBJECT
public:
    explicit PanelRules(WindowHost& w);

    // Re-evaluates both tabs (after the window's size or the splitters changed).
    void update();
    // Clicks of the collapse (true) or expand button of tab 0 (search) or 1 (grid).
    void click(int tab, bool collapse);

    // Whether the lower area of the tab is high enough for its controls (its expand button hidden).
    bool lowerAreaFits(int tab) const;
    // Gives a lower area too short for its controls the height an expand click gives it.
    void fitLowerArea(int tab);

private:
    struct Tab {
        QSplitter* splitter;
        QWidget* upper;
        ClipPanel* lower;
        QToolButton* collapse;
        QToolButton* expand;
    };
    // Reference line of the tab (bottom of the search condition group, or top of the note line) and
    // the show/hide thresholds and click target, all in the window's units.
    int reference(int tab) const;
    // Below this height the expand button shows.
    int expandBelow(int tab) const;
    void evaluate(int tab);

    WindowHost& w_;
    Tab tabs_[2];
};

} // namespace darvick::ui
