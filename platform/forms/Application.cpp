#include "platform/forms/Application.h"

#include "platform/forms/QtDialog.h"

#include <QMessageBox>
#include <QString>
#include <QWidget>

namespace platform {

namespace {
const void* mainForm = nullptr;
QWidget* mainWindow = nullptr;
} // namespace

const void* MainForm() {
    return mainForm;
}

void SetMainForm(QWidget* form) {
    mainForm = form;
    mainWindow = form;
}

void SetMainForm(const Dialog* form) {
    mainForm = form;
    mainWindow = form != nullptr ? WidgetOf(*form) : nullptr;
}

void SetMainForm(std::nullptr_t) {
    SetMainForm(static_cast<QWidget*>(nullptr));
}

void ShowErrorReport(const std::string& message) {
    QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kApplicationTitle),
                    QString::fromStdString(message) + QLatin1Char('.'), QMessageBox::Ok,
                    mainWindow);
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
