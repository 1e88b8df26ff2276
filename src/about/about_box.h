#pragma once
// The About box: product title, version line, system text, the maker's mail and web links and the
// settings-place button. Modal; made by the About command and released when it closes.

#include "about/about_info.h"

#include <QDialog>
#include <QUrl>

#include <functional>

class QFrame;
class QLabel;
class QPushButton;

namespace darvick::about {

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    // `styleNum` is the main window's theme number; it decides the link colours.
    explicit TAboutBox(int styleNum, QWidget* parent = nullptr);

    // The settings-place switch of the main window: the button's caption for the current state, and the
    // switch itself, which gives the caption to show afterwards. Without it the button stays disabled.
    using CaptionFn = std::function<QString()>;
    using SwitchFn = std::function<QString(const QString& currentCaption)>;
    void setSettingsPlaceSwitch(CaptionFn caption, SwitchFn doSwitch);
    // Replaces the way links are opened (tests); by default the desktop's handler opens them.
    void setUrlOpener(std::function<void(const QUrl&)> opener);
    // Fills the version line and the system text from the given values instead of the running ones.
    void setInformation(const VersionNumbers& version, const OsValues& os);

    // Centres the box over `owner`, kept inside the work area of the owner's monitor.
    void placeOver(const QWidget* owner);

    QColor linkColour(bool hovered) const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshSwitchCaption();
    void openUrl(const QString& text);

    int styleNum_;
    MakerLinks links_;
    VersionNumbers version_;
    OsValues os_;
    CaptionFn caption_;
    SwitchFn doSwitch_;
    std::function<void(const QUrl&)> opener_;

    QFrame* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* stxWindowsVersion = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* OKButton = nullptr;
};

// The About command: makes the box over `owner`, shows it modally and releases it.
void showAboutBox(QWidget* owner, int styleNum, TAboutBox::CaptionFn caption = {},
                  TAboutBox::SwitchFn doSwitch = {});

} // namespace darvick::about

using darvick::about::TAboutBox;
