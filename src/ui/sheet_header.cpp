#include "ui/sheet_header.h"

#include "ui/brand.h"
#include "ui/type_scale.h"

#include <QHBoxLayout>

SheetHeader::SheetHeader(const QString &title, QWidget *parent)
    : QWidget(parent)
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(9);
    m_row->addWidget(new BrandEmblem(22, this), 0, Qt::AlignVCenter);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(TypeScale::headline());
    m_row->addWidget(m_title, 0, Qt::AlignVCenter);
    m_row->addStretch(1);
}

void SheetHeader::addTrailingWidget(QWidget *widget)
{
    m_row->addWidget(widget, 0, Qt::AlignVCenter);
}
