#include "platform/forms/Application.h"

#include <QMessageBox>
#include <QString>
#include <QWidget>

namespace platform {

namespace {
QWidget* mainForm = nullptr;
} // namespace

QWidget* MainForm() {
    return mainForm;
}

void SetMainForm(QWidget* form) {
    mainForm = form;
}

void ShowErrorReport(const std::string& message) {
    QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kApplicationTitle),
                    QString::fromStdString(message) + QLatin1Char('.'), QMessageBox::Ok, mainForm);
    box.exec();
}

void RunHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        ShowErrorReport(error.what());
    }
}

} // namespace platform
