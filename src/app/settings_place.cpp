/*
 * Runs the settings-place switch for the window. foldersOf derives the data folders from the
 * program folder, and the prompts turn the switch's questions and notices into message boxes. The
 * result is written back into the run state before any restart.
 */
#include "app/settings_place.h"

#include "app/DarvickMain.h"
#include "settings/data_folder.h"
#include "settings/place_switch.h"
#include "ui/messages.h"

#include <QFileInfo>

namespace darvick::app {
namespace {

DataFolders foldersOf(const TFrmNomvar& w) {
    return dataFolders(w.runState().programFolder.toUtf8().toStdString());
}

} // namespace

QString settingsPlaceCaption(const TFrmNomvar& w) {
    return QString::fromStdString(placeSwitchCaption(foldersOf(w)));
}

QString switchSettingsPlace(TFrmNomvar& w, const QString& currentCaption) {
    ui::RunState& st = w.runState();
    PlaceSwitchPrompts prompts;
    // Any reply other than Yes or No, such as closing the box, counts as Closed.
    prompts.ask = [&w](const std::string& text, bool defaultYes) {
        switch (ui::ask(&w, QString::fromStdString(text), defaultYes)) {
        case ui::Reply::Yes:
            return Answer::Yes;
        case ui::Reply::No:
            return Answer::No;
        default:
            return Answer::Closed;
        }
    };
    prompts.error = [&w](const std::string& text) {
        ui::showMessage(&w, ui::MessageKind::Error, QString::fromStdString(text));
    };
    prompts.inform = [&w](const std::string& text) {
        ui::showMessage(&w, ui::MessageKind::Information, QString::fromStdString(text));
    };
    const DataFolders folders = foldersOf(w);
    const PlaceSwitchResult r =
        darvick::switchSettingsPlace(folders, st.myAppDataPath.toStdString(), st.commonConfigFlg, prompts);
    // The write-at-end flag comes from the result whether or not the folder changed.
    st.commonConfigFlg = r.writeAtEnd;
    if (r.changed) {
        st.myAppDataPath = QString::fromStdString(r.dataFolder);
        const QString fileName = QFileInfo(st.iniFilePath).fileName();
        // The settings file keeps its file name and moves into the new data folder, appended to
        // the folder text as given with no separator added.
        st.iniFilePath = QString::fromStdString(r.dataFolder) + fileName;
    }
    if (r.restart) {
        // The restart closes the window, so the old caption is returned unchanged.
        w.restartProgram();
        return currentCaption;
    }
    return r.refreshCaption ? settingsPlaceCaption(w) : currentCaption;
}

} // namespace darvick::app
