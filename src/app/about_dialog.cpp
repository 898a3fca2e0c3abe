/*
 * Builds the whole dialog in its constructor: the logo beside a column of two labels, with the OK
 * button below. The widgets are children of the dialog, which deletes them with itself.
 */
#include "app/about_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/toolbar_pictures.h"

namespace kelvane {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Kelvane"));
    setObjectName(QStringLiteral("AboutDlg"));

    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setPixmap(AppLogo(64));
    logo->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* name = new QLabel(QStringLiteral("Kelvane, ver. 1.0"), this);
    name->setObjectName(QStringLiteral("version"));
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);

    auto* notice = new QLabel(
        QStringLiteral("Made by Torvenna.\nCopyright (C) Torvenna. All rights reserved."), this);
    notice->setObjectName(QStringLiteral("notice"));

    // Created without a parent; top takes it over in addLayout below.
    auto* text = new QVBoxLayout;
    text->addWidget(name);
    text->addWidget(notice);
    // Takes up spare height, so the labels stay level with the top of the logo.
    text->addStretch(1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);

    auto* top = new QHBoxLayout;
    top->addWidget(logo);
    top->addSpacing(12);
    top->addLayout(text, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    // Ties the dialog to its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace kelvane
