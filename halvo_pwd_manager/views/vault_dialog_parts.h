#pragma once

#include <QString>

class QDialog;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace halvo_pwd_manager {

// The pieces the vault's dialogs share: the outer column with its margins,
// the 22-pixel title and the flat "Cancel"-style text button.
QVBoxLayout *vaultDialogColumn(QDialog *dialog);
QLabel *vaultDialogTitle(const QString &text, QWidget *parent);
QPushButton *vaultTextButton(const QString &objectName, const QString &text, QWidget *parent);

} // namespace halvo_pwd_manager
