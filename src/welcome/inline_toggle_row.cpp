#include "welcome/inline_toggle_row.h"

#include "ui/brand.h"
#include "ui/type_scale.h"
#include "welcome/tour_style.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

QBoxLayout *inlineToggleRow(QWidget *parent, QCheckBox *&toggle, const QString &title, const QString &detail)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    toggle = new QCheckBox(parent);
    toggle->setAccessibleName(title);
    QPalette tint = toggle->palette();
    tint.setColor(QPalette::Text, brandTeal());
    toggle->setPalette(tint);
    row->addWidget(toggle, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(TourStyle::label(title, TypeScale::font(14, QFont::DemiBold), QColor(), parent, true));
    texts->addWidget(TourStyle::label(detail, TypeScale::caption(), TourStyle::secondary(parent), parent, true));
    row->addLayout(texts, 1);
    return row;
}
