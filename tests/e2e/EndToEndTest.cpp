// One Save, one Load and one Initial as a user does them: the page chosen in
// the combo box, the real buttons clicked, the real file dialogs filled in
// and every box closed, on the Qt window over the virtual-adapter socket bus
// with the adapter served from this test. The pauses are the program's own,
// so the Load takes its four seconds and the Initial its three.
//
// Fixture origins: the page pattern is made here; the expected file and
// page contents follow from the file-name rules (a name without extension
// is saved as .vmu, in raw order) and the format template.

#include "image/FormatTemplate.h"
#include "link/AdapterIds.h"
#include "platform/posix/PosixImageFiles.h"
#include "platform/posix/PreciseTiming.h"
#include "platform/qt/QtWindowPort.h"
#include "platform/virtualbus/VirtualBusDirectory.h"
#include "platform/virtualbus/VirtualSocketBus.h"
#include "qt/DialogHarness.h"
#include "ui/PavluneDlg.h"
#include "virtual/VirtualAdapterServer.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kPatienceMs = 60000;

VmuImage PagePattern() {
    VmuImage image{};
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>((i * 5) ^ (i >> 9));
    return image;
}

std::vector<std::uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Answers every modal window the operations open, from inside its own event
// loop: a file dialog is browsed to `folder` and given `fileName`; a box is
// remembered and closed with OK.
class ModalAnswerer {
public:
    ModalAnswerer(QWidget* mainWindow, QString folder) : mainWindow_(mainWindow), folder_(std::move(folder)) {
        poll_.setInterval(std::chrono::milliseconds(10));
        QObject::connect(&poll_, &QTimer::timeout, [this] { Answer(); });
        poll_.start();
    }

    QString fileName;           // the name typed into the next file dialog
    QStringList boxes;          // "text | caption" of every owned box closed
    QStringList dialogFolders;  // where each file dialog opened

private:
    void Answer() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == mainWindow_ || modal == answering_)
            return;
        answering_ = modal;
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            dialogFolders.push_back(dialog->directory().absolutePath());
            // The user browses to the folder, waits for its listing, then
            // types the name.
            dialog->setDirectory(folder_);
            auto* model = dialog->findChild<QFileSystemModel*>();
            const int expected = static_cast<int>(QDir(folder_).entryList(QDir::Files).size());
            EXPECT_TRUE(model != nullptr && QTest::qWaitFor([&] { return model->rowCount(model->index(folder_)) == expected; }, kPatienceMs));
            auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(field, nullptr);
            field->setText(fileName);
            static_cast<QDialog*>(dialog)->accept();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes.push_back(box->text() + " | " + box->windowTitle());
            box->accept();
        } else {
            ADD_FAILURE() << "an unexpected modal window: " << modal->metaObject()->className();
            modal->close();
        }
    }

    QWidget* mainWindow_;
    QString folder_;
    QPointer<QWidget> answering_;
    QTimer poll_;
};

// The box without an owner that Save's completion shows, once it is there.
QMessageBox* UnownedBox() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible() && box->objectName() == "UnownedMessageBox")
            return box;
    return nullptr;
}

TEST(EndToEndTest, SaveLoadAndInitialByClickingTheButtons) {
    QTemporaryDir runtime;
    QTemporaryDir work;
    ASSERT_TRUE(runtime.isValid() && work.isValid());
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ::setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);

    auto adapter = VirtualAdapter::Create();
    adapter->SetPage(3, PagePattern());
    std::string error;
    auto server = VirtualAdapterServer::Start(adapter, DefaultVirtualBusDirectory(), kAdapterVendorId, kAdapterProductId, "e2e", {}, &error);
    ASSERT_NE(server, nullptr) << error;

    QtWindowPort port;
    VirtualSocketBus bus(DefaultVirtualBusDirectory());
    PosixImageFiles files;
    CPavluneDlg logic(port, bus, PreciseTransferTiming(), WindowOperations{}, files);
    const QString applicationName = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    const QString executableFolder = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath();
    const std::string saved = work.filePath(QStringLiteral("page3.vmu")).toStdString();

    const int result = RunDialog(
        port, logic,
        [&](QDialog& window) {
            auto* page = window.findChild<QComboBox*>(QStringLiteral("IDC_PAGE"));
            ASSERT_TRUE(page != nullptr && page->isVisible()) << "the adapter is found at start";
            ModalAnswerer answerer(&window, work.path());

            // Save page 3 under a name without an extension.
            page->setCurrentIndex(3);
            answerer.fileName = QStringLiteral("page3");
            ClickThroughWindow(*ControlNamed(window, "IDOK"));
            ASSERT_TRUE(QTest::qWaitFor([] { return UnownedBox() != nullptr; }, kPatienceMs));
            QMessageBox* finished = UnownedBox();
            EXPECT_EQ(finished->text(), QStringLiteral("Finish"));
            EXPECT_EQ(finished->windowTitle(), QStringLiteral("Kestrin for Dulan Fight Stick VMU Tool"));
            finished->accept();
            const VmuImage pattern = PagePattern();
            std::vector<std::uint8_t> raw(pattern.begin(), pattern.end());
            for (std::size_t i = 0; i < raw.size(); i += 4) {
                std::swap(raw[i], raw[i + 3]);
                std::swap(raw[i + 1], raw[i + 2]);
            }
            EXPECT_EQ(FileBytes(saved), raw);

            // Load it into page 8.
            page->setCurrentIndex(8);
            answerer.fileName = QStringLiteral("page3.vmu");
            ClickThroughWindow(*ControlNamed(window, "IDC_LOAD"));
            EXPECT_EQ(adapter->Page(8), pattern);

            // Format all ten pages.
            ClickThroughWindow(*ControlNamed(window, "IDC_INITIAL"));
            const std::span<const std::uint8_t> formatTemplate = FormatTemplate();
            for (int formatted = 0; formatted < 10; ++formatted) {
                const VmuImage after = adapter->Page(formatted);
                EXPECT_TRUE(std::equal(after.begin() + 238 * 512, after.end(), formatTemplate.begin() + 238 * 512)) << formatted;
            }
            EXPECT_EQ(adapter->Page(8)[0], pattern[0]) << "blocks 0 to 237 are left alone";

            EXPECT_EQ(answerer.dialogFolders, QStringList({executableFolder, executableFolder}));
            EXPECT_EQ(answerer.boxes, QStringList({"Finish | " + applicationName, "Finish | " + applicationName}));
            for (const char* name : {"IDOK", "IDC_LOAD", "IDC_INITIAL", "IDC_PAGE"})
                EXPECT_TRUE(ControlNamed(window, name)->isEnabled()) << name;
            QTest::keyClick(&window, Qt::Key_Escape);
        },
        std::chrono::seconds(150));
    EXPECT_EQ(result, IDCANCEL);
}

}  // namespace
