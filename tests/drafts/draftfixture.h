/*
 * Builds deterministic draft versions shared by the writer process and the store test. Both sides
 * can regenerate what a given version number should contain and compare it field by field and
 * photo by photo.
 */
#pragma once

#include "drafts/draft.h"

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QPainter>

// The drafts the writer process saves and the test reads back: version n judges the first n
// items, and holds a third photo when n is odd.
namespace draftfixture {

inline const veltrane::DraftKey key{QStringLiteral("u:张工"), veltrane::DraftKey::onsite,
                                    QStringLiteral("KS-0042")};

inline QImage photo(const QColor& colour)
{
    QImage image(240, 180, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.fillRect(20, 20, 60, 40, colour.darker(200));
    return image;
}

inline QColor colourOf(int index)
{
    static const QColor colours[] = {Qt::red, Qt::darkGreen, Qt::blue};
    // The colour depends only on the index modulo three, so photo i of every version has the same
    // colour and a reader can check it by sampling.
    return colours[index % 3];
}

inline QString photoId(int index)
{
    // The index fills only the last digit, so indices 0 to 9 give distinct ids; the fixtures use
    // at most three.
    return QStringLiteral("00000000-0000-4000-8000-00000000000%1").arg(index);
}

inline veltrane::Draft version(int n)
{
    veltrane::Draft draft;
    draft.key = key;
    QJsonArray rows;
    for (int i = 0; i < 50; ++i) {
        const bool judged = i < n;
        rows.append(QJsonObject{
            {QStringLiteral("id"), QStringLiteral("item-%1").arg(i)},
            {QStringLiteral("isapprove"), judged ? QStringLiteral("1") : QString()},
            {QStringLiteral("distription"),
             judged ? QStringLiteral("第%1项 不合格").arg(i) : QString()},
        });
    }
    draft.fields = QJsonObject{{QStringLiteral("version"), n},
                               {QStringLiteral("rows"), rows},
                               {QStringLiteral("allapprove"), QStringLiteral("0")}};
    // Odd versions carry three photos and even ones two, so fields of one version paired with
    // photos of another show up as a count mismatch.
    const int photos = n % 2 == 1 ? 3 : 2;
    for (int i = 0; i < photos; ++i) {
        draft.photos.append(veltrane::DraftPhoto{
            photoId(i), i == 0 ? QStringLiteral("location") : QStringLiteral("items"),
            i == 0 ? QStringLiteral("http://files/a.jpg") : QString(), photo(colourOf(i))});
    }
    return draft;
}

} // namespace draftfixture
