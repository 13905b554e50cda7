#pragma once

#include <QLabel>
#include <QWidget>

class QHBoxLayout;

// A sheet's header row: the emblem (22), the title in the headline font, then free space. A
// trailing widget (a Cancel button, say) sits at the right end. No margins of its own: the sheet
// sets them to suit its layout.
class SheetHeader : public QWidget {
    Q_OBJECT
public:
    explicit SheetHeader(const QString &title, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    // Adds a widget after the free space, vertically centred; the header becomes its parent.
    void addTrailingWidget(QWidget *widget);

private:
    QHBoxLayout *m_row;
    QLabel *m_title;
};
