// The file dialogs: owned by the main window, opening in the folder given,
// one filter entry shown as the handlers' display text and matching its
// three patterns; the save dialog neither asks before replacing a file nor
// adds a suffix. The filter is the one the Load and Save handlers pass.

#include "DialogHarness.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <ostream>
#include <string>

namespace {

constexpr const char* kFilter = "Data Files(*.dcm;*.bin;*.vmu)|*.dcm;*.bin;*.vmu||";

void Touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// What every file dialog of the window shares; fails the test and returns
// null when `modal` is not such a dialog.
QFileDialog* CheckCommonOptions(QWidget& modal, QDialog& owner, const char* objectName, const QString& folder) {
    auto* dialog = qobject_cast<QFileDialog*>(&modal);
    EXPECT_NE(dialog, nullptr);
    if (dialog == nullptr)
        return nullptr;
    EXPECT_EQ(dialog->objectName(), QString::fromLatin1(objectName));
    EXPECT_EQ(dialog->parentWidget(), &owner);
    EXPECT_EQ(dialog->directory().absolutePath(), QDir(folder).absolutePath());
    EXPECT_TRUE(dialog->defaultSuffix().isEmpty());

    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    EXPECT_NE(types, nullptr);
    if (types != nullptr) {
        EXPECT_EQ(types->count(), 1);
        EXPECT_EQ(types->itemText(0), QStringLiteral("Data Files(*.dcm;*.bin;*.vmu)"));
    }
    auto* model = dialog->findChild<QFileSystemModel*>();
    EXPECT_NE(model, nullptr);
    if (model != nullptr) {
        EXPECT_EQ(model->nameFilters(), QStringList({"*.dcm", "*.bin", "*.vmu"}));
    }
    return dialog;
}

// The dialog lists its folder on a thread of its own. The tests type a name
// only once the folder's `files` are listed, as a user would, so that the
// dialog's completion of the name against its listing has settled.
bool WaitForListing(QFileDialog& dialog, const QString& folder, int files) {
    auto* model = dialog.findChild<QFileSystemModel*>();
    return model != nullptr && QTest::qWaitFor([&] { return model->rowCount(model->index(folder)) == files; }, 10000);
}

// Types a name into the dialog's name field, as the user does.
// (QFileDialog::selectFile leaves the field alone once it has the focus.)
void TypeFileName(QFileDialog& dialog, const QString& name) {
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    field->setText(name);
}

struct SaveCase {
    const char* name;
    const char* typed;
    bool exists;
};

void PrintTo(const SaveCase& c, std::ostream* out) {
    *out << c.name;
}

class SaveFileDialogTest : public testing::TestWithParam<SaveCase> {};

TEST_P(SaveFileDialogTest, ReturnsTheNameAsTypedWithoutAsking) {
    const SaveCase& c = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString chosen = folder.filePath(QString::fromLatin1(c.typed));
    if (c.exists)
        Touch(chosen);

    QtWindowPort port;
    RecordingEvents events(port);
    RunDialog(port, events, [&](QDialog& window) {
        ModalWatcher watcher(&window, [&](QWidget& modal) {
            QFileDialog* dialog = CheckCommonOptions(modal, window, "SaveFileDialog", folder.path());
            if (dialog == nullptr)
                return;
            EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
            EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
            EXPECT_TRUE(WaitForListing(*dialog, folder.path(), c.exists ? 1 : 0));
            TypeFileName(*dialog, QString::fromLatin1(c.typed));
            EXPECT_EQ(dialog->selectedFiles(), QStringList{chosen});
            // A question about replacing the file would be a modal loop of
            // its own here, which the watchdog would have to close.
            static_cast<QDialog*>(dialog)->accept();  // public in QDialog
        });
        const std::optional<std::string> path = port.SaveFileDialog(kFilter, folder.path().toStdString());
        EXPECT_TRUE(watcher.Ran());
        EXPECT_EQ(path, std::optional<std::string>(QFile::encodeName(chosen).toStdString()));
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveFileDialogTest,
                         testing::Values(SaveCase{"NameWithoutExtension", "image", false}, SaveCase{"ExistingFile", "old.vmu", true},
                                         SaveCase{"OtherExtension", "page.txt", false}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(OpenFileDialogTest, ReturnsAnExistingFileOrNothingWhenCancelled) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString existing = folder.filePath(QStringLiteral("page.dcm"));
    Touch(existing);

    QtWindowPort port;
    RecordingEvents events(port);
    RunDialog(port, events, [&](QDialog& window) {
        for (const bool cancel : {false, true}) {
            SCOPED_TRACE(cancel ? "cancelled" : "chosen");
            ModalWatcher watcher(&window, [&](QWidget& modal) {
                QFileDialog* dialog = CheckCommonOptions(modal, window, "OpenFileDialog", folder.path());
                if (dialog == nullptr)
                    return;
                EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
                EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
                if (cancel) {
                    dialog->reject();
                } else {
                    EXPECT_TRUE(WaitForListing(*dialog, folder.path(), 1));
                    TypeFileName(*dialog, QStringLiteral("page.dcm"));
                    EXPECT_EQ(dialog->selectedFiles(), QStringList{existing});
                    static_cast<QDialog*>(dialog)->accept();
                }
            });
            const std::optional<std::string> path = port.OpenFileDialog(kFilter, folder.path().toStdString());
            EXPECT_TRUE(watcher.Ran());
            if (cancel) {
                EXPECT_EQ(path, std::nullopt);
            } else {
                EXPECT_EQ(path, std::optional<std::string>(QFile::encodeName(existing).toStdString()));
            }
        }
    });
}

}  // namespace
