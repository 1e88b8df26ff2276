/*
 * Builds the modal About dialog and handles its two clickable labels and its settings-place
 * button. The constructor gathers the maker links, program version and OS values once. showEvent
 * formats whatever values are stored at each show, so setInformation and setSettingsPlaceSwitch
 * may be called before or after the box appears. An event filter on the web and mail labels
 * recolours them on hover and passes their URLs to opener_, which by default opens them with the
 * desktop's handler.
 */
#include "about/about_box.h"

#include "about/help_window.h"
#include "ui/themes.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace darvick::about {
namespace {

// Every small label gets the 8-point UI font; an object name is set only when one is passed.
QLabel* smallLabel(const QString& text, QWidget* parent, const char* name = nullptr) {
    auto* l = new QLabel(text, parent);
    l->setFont(ui::uiFont(8));
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    return l;
}

} // namespace

// The labels showing version and system text stay empty until showEvent fills them, and
// setInformation may replace the values in between.
TAboutBox::TAboutBox(int styleNum, QWidget* parent)
    : QDialog(parent), styleNum_(styleNum), links_(makerLinks()), version_(programVersion()),
      os_(currentOsValues()) {
    setObjectName("AboutBox");
    setWindowTitle(QString::fromUtf8("製品バージョン"));
    setFont(ui::uiFont(10));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    Panel1->setFont(ui::uiFont(9));
    // Silver is the panel's own colour; a look of the program paints the panel itself.
    if (ui::appliedStyle() == ui::kThemeSystem) {
        QPalette p = Panel1->palette();
        p.setColor(QPalette::Window, ui::silverBackground());
        p.setColor(QPalette::WindowText, Qt::black);
        Panel1->setPalette(p);
        Panel1->setAutoFillBackground(true);
    }

    auto* panel = new QVBoxLayout(Panel1);
    panel->setContentsMargins(12, 8, 12, 10);
    panel->setSpacing(4);
    panel->addWidget(smallLabel(QStringLiteral("Product Name"), Panel1));
    Label1 = new QLabel(QStringLiteral("Kanorel"), Panel1);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignCenter);
    panel->addWidget(Label1);
    Label2 = smallLabel(QString(), Panel1, "Label2");
    panel->addWidget(Label2);

    auto* makerRow = new QHBoxLayout;
    makerRow->addWidget(smallLabel(QString::fromUtf8("製作・著作："), Panel1));
    Label4 = smallLabel(QStringLiteral("Velmoran"), Panel1, "Label4");
    Label4->setToolTip(QString::fromUtf8("クリックするとメール送信できます"));
    Label4->setCursor(Qt::PointingHandCursor);
    makerRow->addWidget(Label4);
    makerRow->addStretch(1);
    panel->addLayout(makerRow);

    // The label shows "URL: " before the address, while a double click opens links_.web alone.
    Label3 = smallLabel(QStringLiteral("URL: ") + links_.web, Panel1, "Label3");
    Label3->setToolTip(QString::fromUtf8("ダブルクリックするとホームページを表示します"));
    Label3->setCursor(Qt::PointingHandCursor);
    panel->addWidget(Label3);

    stxWindowsVersion = smallLabel(QString(), Panel1, "stxWindowsVersion");
    // A fixed 252×52 area with word wrap holds the two lines systemText produces, split at its CR
    // LF.
    stxWindowsVersion->setFixedSize(252, 52);
    stxWindowsVersion->setWordWrap(true);
    stxWindowsVersion->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    stxWindowsVersion->setProperty("helpContext", 42);
    panel->addWidget(stxWindowsVersion, 0, Qt::AlignHCenter);
    panel->addStretch(1);

    Button1 = new QPushButton(QString::fromUtf8("共通環境を使う"), this);
    Button1->setObjectName("Button1");
    Button1->setFixedWidth(112);
    Button1->setAutoDefault(false);
    Button1->setEnabled(false);
    // The switch receives the caption now shown, and its return value becomes the new caption.
    connect(Button1, &QPushButton::clicked, this, [this] {
        if (doSwitch_)
            Button1->setText(doSwitch_(Button1->text()));
    });
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->addWidget(Panel1, 1);
    outer->addLayout(buttons);
    setFixedSize(298, 280);

    for (QLabel* link : {Label3, Label4}) {
        link->installEventFilter(this);
        QPalette p = link->palette();
        p.setColor(QPalette::WindowText, linkColour(false));
        link->setPalette(p);
    }

    // F1 over the system text opens the help page about this box.
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [] { showHelpTopic(QStringLiteral("about.html")); });

    // setUrlOpener can replace this default; an empty replacement makes openUrl do nothing.
    opener_ = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

// The button's enabled state follows whether doSwitch is non-empty. A hidden box only stores the
// functions, because showEvent refreshes the caption when it appears.
void TAboutBox::setSettingsPlaceSwitch(CaptionFn caption, SwitchFn doSwitch) {
    caption_ = std::move(caption);
    doSwitch_ = std::move(doSwitch);
    Button1->setEnabled(static_cast<bool>(doSwitch_));
    if (isVisible())
        refreshSwitchCaption();
}

void TAboutBox::setUrlOpener(std::function<void(const QUrl&)> opener) {
    opener_ = std::move(opener);
}

// While the box is hidden only the values are stored, and showEvent formats them when it appears.
void TAboutBox::setInformation(const VersionNumbers& version, const OsValues& os) {
    version_ = version;
    os_ = os;
    if (isVisible()) {
        Label2->setText(versionLine(version_));
        stxWindowsVersion->setText(systemText(os_));
    }
}

// Three cases: the dark theme gives white, or its hover colour; any other valid theme number
// except the system one gives black and blue; otherwise the result depends on the look actually
// applied.
QColor TAboutBox::linkColour(bool hovered) const {
    if (styleNum_ == ui::kThemeDark)
        return hovered ? ui::linkHoverColour(ui::kThemeDark) : QColor(Qt::white);
    if (ui::isThemeNumber(styleNum_) && styleNum_ != ui::kThemeSystem)
        return hovered ? QColor(Qt::blue) : QColor(Qt::black);
    // Left to the look: the system look shows the label's own black and blue; a look chosen by the
    // command line paints the text itself.
    if (ui::appliedStyle() != ui::kThemeSystem)
        return QGuiApplication::palette().color(QPalette::WindowText);
    return hovered ? QColor(Qt::blue) : QColor(Qt::black);
}

void TAboutBox::refreshSwitchCaption() {
    if (caption_)
        Button1->setText(caption_());
}

void TAboutBox::showEvent(QShowEvent* event) {
    Label2->setText(versionLine(version_));
    stxWindowsVersion->setText(systemText(os_));
    refreshSwitchCaption();
    QDialog::showEvent(event);
}

// With no opener set, nothing happens.
void TAboutBox::openUrl(const QString& text) {
    if (opener_)
        opener_(QUrl(text, QUrl::TolerantMode));
}

namespace {
// The dynamic property on each link label that records that its last left-button event was a
// double click.
constexpr const char* kAfterDoubleClick = "afterDoubleClick";
} // namespace

// Trace for the mail label: press and release send the mail once, the double-click event sets the
// flag, and the release after it is skipped and clears the flag. The web label opens only on the
// double-click event. Events are passed on to QDialog::eventFilter, so the labels still receive
// them.
bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    auto* label = qobject_cast<QLabel*>(watched);
    if (label == Label3 || label == Label4) {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::Leave: {
            QPalette p = label->palette();
            p.setColor(QPalette::WindowText, linkColour(event->type() == QEvent::Enter));
            label->setPalette(p);
            break;
        }
        case QEvent::MouseButtonRelease:
            // Only the left button clicks a link; the others are for menus and the like.
            if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
                break;
            // A double click's second release is not a click of its own: its first one wrote the mail.
            if (label == Label4 && !label->property(kAfterDoubleClick).toBool())
                openUrl(mailtoText(links_.mail));
            label->setProperty(kAfterDoubleClick, false);
            break;
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
                break;
            if (label == Label3)
                openUrl(links_.web);
            label->setProperty(kAfterDoubleClick, true);
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Example: an owner frame of 800×600 at (100, 50) and a 298×280 box give left 100 + 251 = 351 and
// top 50 + 160 = 210. Only the left and top edges are clamped to the work area. A null owner
// leaves the position unchanged.
void TAboutBox::placeOver(const QWidget* owner) {
    if (!owner)
        return;
    const QRect o = owner->frameGeometry();
    int left = o.x() + (o.width() - width()) / 2;
    int top = o.y() + (o.height() - height()) / 2;
    if (const QScreen* s = owner->screen()) {
        const QRect wa = s->availableGeometry();
        left = std::max(left, wa.x());
        top = std::max(top, wa.y());
    }
    move(left, top);
}

// The box lives on the stack, so exec blocks until it closes and the box is destroyed on return.
// The caption function is passed only together with a switch.
void showAboutBox(QWidget* owner, int styleNum, TAboutBox::CaptionFn caption, TAboutBox::SwitchFn doSwitch) {
    TAboutBox box(styleNum, owner);
    if (doSwitch)
        box.setSettingsPlaceSwitch(std::move(caption), std::move(doSwitch));
    box.placeOver(owner);
    box.exec();
}

} // namespace darvick::about
