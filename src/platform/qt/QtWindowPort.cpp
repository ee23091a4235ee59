#include "platform/qt/QtWindowPort.h"

#include "platform/qt/AppIcon.h"
#include "platform/qt/FileFilter.h"
#include "platform/qt/MainDialog.h"
#include "platform/qt/QtText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QProgressBar>
#include <QTimer>
#include <limits>
#include <utility>

namespace {

// File names on Linux are bytes; Qt decodes and encodes them the same way
// for every file API.
std::string ToFileName(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString FromFileName(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// One Qt name filter per entry: the display text first and the patterns,
// blank-separated, in the trailing parentheses where Qt looks for them. The
// dialog hides that trailing part, so the user sees the display text alone.
QStringList ToNameFilters(const std::vector<FileFilterEntry>& entries) {
    QStringList filters;
    for (const FileFilterEntry& entry : entries) {
        QStringList patterns;
        for (const std::string& pattern : entry.patterns)
            patterns << QString::fromStdString(pattern);
        filters << QStringLiteral("%1 (%2)").arg(QString::fromStdString(entry.display), patterns.join(QLatin1Char(' ')));
    }
    return filters;
}

void FillMessageBox(QMessageBox& box, std::string_view text, std::string_view caption, MessageIcon icon) {
    box.setIcon(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon);
    box.setWindowTitle(ToQString(caption));
    box.setTextFormat(Qt::PlainText);
    box.setText(ToQString(text));
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
}

}  // namespace

QtWindowPort::QtWindowPort() : callTarget_(std::make_unique<QObject>()) {
}

QtWindowPort::~QtWindowPort() {
    // No owner can hold a box without an owner. A parent widget would tie
    // the box to that window, yet the box must stay open and usable while the
    // main dialog runs; and a smart pointer cannot hold it either, because
    // the box deletes itself when the user closes it. The port only watches
    // it through a guarded pointer, so the boxes still open are deleted here,
    // or they would outlive the program's event loop.
    for (const QPointer<QWidget>& box : unownedBoxes_)
        delete box.data();
}

QDialog* QtWindowPort::Dialog() const {
    return dialog_.get();
}

int QtWindowPort::RunModal(WindowEvents& events) {
    dialog_ = std::make_unique<MainDialog>();
    dialog_->SetHandlers([&events](int id) { events.OnCommand(id); }, [&events] { events.OnClose(); });
    endedBeforeExec_.reset();

    const bool focusFirstControl = events.OnInitDialog();
    int result = 0;
    if (endedBeforeExec_) {
        result = *endedBeforeExec_;
    } else {
        if (focusFirstControl)
            dialog_->FocusFirstControl();
        // Modal to no other window: the dialog has no parent, and boxes with
        // no owner must stay usable while it runs.
        dialog_->setWindowModality(Qt::WindowModal);
        inExec_ = true;
        result = dialog_->exec();
        inExec_ = false;
    }
    dialog_.reset();
    return result;
}

void QtWindowPort::EndDialog(int result) {
    if (!dialog_)
        return;
    if (inExec_)
        dialog_->done(result);
    else
        endedBeforeExec_ = result;
}

QWidget* QtWindowPort::Control(int id) const {
    return dialog_ ? dialog_->Control(id) : nullptr;
}

void QtWindowPort::ShowControl(int id, bool shown) {
    if (QWidget* control = Control(id))
        control->setVisible(shown);
}

void QtWindowPort::EnableControl(int id, bool enabled) {
    if (QWidget* control = Control(id))
        control->setEnabled(enabled);
}

void QtWindowPort::SetControlText(int id, std::string_view text) {
    QWidget* control = Control(id);
    if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(ToQString(text));
        dialog_->FitTextHeight(id);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(ToQString(text));
    }
}

void QtWindowPort::SetControlFont(int id, std::string_view family, int pointSize) {
    if (QWidget* control = Control(id)) {
        control->setFont(QFont(ToQString(family), pointSize));
        dialog_->FitTextHeight(id);
    }
}

void QtWindowPort::SetProgressPosition(int position) {
    if (auto* bar = qobject_cast<QProgressBar*>(Control(IDC_PROGRESS)))
        bar->setValue(position);
}

int QtWindowPort::ComboSelection() {
    auto* combo = qobject_cast<QComboBox*>(Control(IDC_PAGE));
    return combo ? combo->currentIndex() : -1;
}

void QtWindowPort::SetComboSelection(int index) {
    if (auto* combo = qobject_cast<QComboBox*>(Control(IDC_PAGE)))
        combo->setCurrentIndex(index);
}

void QtWindowPort::SetWindowTitle(std::string_view title) {
    if (dialog_)
        dialog_->setWindowTitle(ToQString(title));
}

void QtWindowPort::SetWindowIcon(int iconId) {
    if (dialog_ && iconId == IDR_MAINFRAME)
        dialog_->setWindowIcon(PavluneIcon());
}

void QtWindowPort::MessageBoxOwned(std::string_view text, std::string_view caption, MessageIcon icon) {
    QMessageBox box(dialog_.get());
    box.setObjectName(QStringLiteral("OwnedMessageBox"));
    FillMessageBox(box, text, caption, icon);
    // Blocks its owner, the main window, and no other window.
    if (dialog_)
        box.setWindowModality(Qt::WindowModal);
    box.exec();
}

void QtWindowPort::MessageBoxUnowned(std::string_view text, std::string_view caption, MessageIcon icon) {
    auto box = std::make_unique<QMessageBox>();
    box->setObjectName(QStringLiteral("UnownedMessageBox"));
    FillMessageBox(*box, text, caption, icon);
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    // From here on the box deletes itself when it is closed.
    std::erase_if(unownedBoxes_, [](const QPointer<QWidget>& open) { return open.isNull(); });
    unownedBoxes_.emplace_back(box.release());
}

std::optional<std::string> QtWindowPort::OpenFileDialog(std::string_view filter, const std::optional<std::string>& initialFolder) {
    return RunFileDialog(false, filter, initialFolder);
}

std::optional<std::string> QtWindowPort::SaveFileDialog(std::string_view filter, const std::optional<std::string>& initialFolder) {
    return RunFileDialog(true, filter, initialFolder);
}

std::optional<std::string> QtWindowPort::RunFileDialog(bool save, std::string_view filter, const std::optional<std::string>& initialFolder) {
    QFileDialog dialog(dialog_.get());
    dialog.setObjectName(save ? QStringLiteral("SaveFileDialog") : QStringLiteral("OpenFileDialog"));
    // Qt's own dialog behaves the same on every desktop and under test.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Must come before the filters are set to take effect on them.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // An existing file is replaced without a question.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    // The caller decides what a name without an extension means.
    dialog.setDefaultSuffix(QString());
    dialog.setNameFilters(ToNameFilters(ParseFileFilter(filter)));
    if (initialFolder)
        dialog.setDirectory(FromFileName(*initialFolder));
    if (dialog_)
        dialog.setWindowModality(Qt::WindowModal);

    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    return ToFileName(chosen.front());
}

void QtWindowPort::PumpMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtWindowPort::PostToWindowThread(std::function<void()> call) {
    QMetaObject::invokeMethod(callTarget_.get(), std::move(call), Qt::QueuedConnection);
}

TransferWindow::TimerId QtWindowPort::StartOneShotTimer(std::chrono::milliseconds delay, std::function<void()> call) {
    const TransferWindow::TimerId timer = nextTimer_;
    // 0 means "no timer"; skip it when the counter wraps.
    nextTimer_ = nextTimer_ == std::numeric_limits<TransferWindow::TimerId>::max() ? 1 : nextTimer_ + 1;
    pendingTimers_.insert_or_assign(timer, std::move(call));
    QTimer::singleShot(delay, Qt::PreciseTimer, callTarget_.get(), [this, timer] {
        const auto pending = pendingTimers_.find(timer);
        if (pending == pendingTimers_.end())
            return;  // cancelled
        std::function<void()> due = std::move(pending->second);
        pendingTimers_.erase(pending);
        due();
    });
    return timer;
}

void QtWindowPort::CancelTimer(TransferWindow::TimerId timer) {
    pendingTimers_.erase(timer);
}

std::optional<std::string> QtWindowPort::ExecutablePath() {
    const QString path = QCoreApplication::applicationFilePath();
    if (path.isEmpty())
        return std::nullopt;
    return ToFileName(path);
}
