#pragma once
// A main window made in a private settings world: HOME, the XDG folders and the program folder all lie
// in a temporary folder, and message boxes and save dialogs are answered by the test.

#include "app/DarvickMain.h"
#include "support/temp_tree.h"
#include "support/window_names.h"
#include "ui/clip_panel.h"
#include "ui/messages.h"
#include "ui/radio_group.h"

#include <QCheckBox>
#include <QStringList>
#include <QTableView>
#include <QToolButton>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace darvick::test {

class WindowWorld {
public:
    WindowWorld() {
        // What the process had before goes back at the end: a window made after this world must not
        // find a home that is gone and fall back to the build's own settings folder.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
            savedEnv_.emplace_back(name, qEnvironmentVariableIsSet(name)
                                             ? std::optional<QByteArray>(qgetenv(name))
                                             : std::nullopt);
        qputenv("HOME", QByteArray::fromStdString(tree.path("home")));
        qunsetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_DIRS", QByteArray::fromStdString(tree.path("etc")));
        tree.folder("prog/config");
        ui::setMessageHook({[this](ui::MessageKind, const QString& text) {
                                messages << text;
                                if (replies.empty())
                                    return ui::Reply::Ok;
                                ui::Reply r = replies.front();
                                replies.pop_front();
                                return r;
                            },
                            [this](const ui::SaveDialogRequest& r) {
                                dialogFolders << r.folder;
                                dialogNames << r.fileName;
                                return saveAs;
                            },
                            [this](const QString& path) { opened << path; }});
    }
    ~WindowWorld() {
        ui::setMessageHook({});
        for (const auto& [name, value] : savedEnv_) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }

    std::unique_ptr<TFrmNomvar> open(const QStringList& args = {}) {
        StartOptions o;
        o.arguments = args;
        o.programFolder = QString::fromStdString(tree.path("prog"));
        o.executableName = "darvick";
        return std::make_unique<TFrmNomvar>(o);
    }
    // The settings folder of this world (the program config folder).
    std::string dataFolder() const { return tree.path("prog/config") + "/"; }

    TempTree tree;
    QStringList messages;
    std::deque<ui::Reply> replies;
    QStringList dialogFolders;
    QStringList dialogNames; // the names the save dialogs offered
    QStringList opened;      // documents the desktop was asked to open
    QString saveAs;

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> savedEnv_;
};

} // namespace darvick::test
