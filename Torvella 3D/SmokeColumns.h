// The two smoke columns of the hearth wander: each stands at one place for a
// random period, grows in by letting its particles live longer, shrinks out
// the same way and moves to another place of the position pool with its
// parameters read afresh. The columns take turns, so that both never change
// at once: a column about to shrink waits while the other grows or shrinks.
#pragma once

#include "LeastUsedRandomSelector.h"

#include <string>

class CObjectScene;
class Object;
class Smoke;
class TuningControl;

class CSmokeColumns
{
public:
    // The tuning prefix of the first column; the second column's follows the
    // last digit of its place's name when that block has smoke.
    static const char* const FirstPrefix;

    // The objects are the application's and outlive this one. The prefixes
    // are kept up to date for the tuning dispatch.
    CSmokeColumns(TuningControl& tuning, CObjectScene* pScene, LeastUsedRandomSelector<Object*>& positionPool,
                  Smoke* pColumn1, Smoke* pColumn2, std::string& prefix1, std::string& prefix2);

    // One scheduling pass of delta seconds; the first adds the smoke dummies
    // of the scene to the position pool. Moving and re-tuning only:
    // advancing and drawing the columns is their owner's.
    void Update(float delta);

    // The prefix a column standing at the object reads.
    std::string PrefixForPlace(const std::string& objectName);
    // Every number of the block under the prefix into the column, its whole
    // lifetime among them; also what a tuning edit of the block applies.
    static void ApplyBlock(TuningControl& tuning, Smoke* pSmoke, const std::string& prefix);

    struct Column
    {
        float m_fTime = 0.0f;
        // -1 places both columns in the first pass.
        float m_fPeriodEnd = -1.0f;
        float m_fChangeTime = 0.0f;
        bool m_bOpening = false;
        bool m_bClosing = false;
        bool m_bFirstPeriod = true;
    };
    const Column& GetColumn(int index) const { return m_Columns[index]; }

private:
    void FillPositionPool();
    // Moves the column to the next place of the pool and re-reads its block;
    // with an empty pool the column stays where it is until a later pass.
    void Place(Column& column, Smoke* pSmoke, std::string& prefix, bool bSecond);
    // Grow-in and shrink-out: only the lifetime ramps.
    void Ramp(Smoke* pSmoke, const std::string& prefix, float fraction);
    // The block's four time values, the lifetime scaled; the block's own
    // lifetime back.
    static float ReadTimes(TuningControl& tuning, Smoke* pSmoke, const std::string& prefix, float lifeFactor);

    TuningControl& m_Tuning;
    CObjectScene* m_pScene;
    LeastUsedRandomSelector<Object*>& m_PositionPool;
    Smoke* m_pColumns[2];
    std::string* m_pPrefixes[2];
    Column m_Columns[2];
    bool m_bPoolFilled = false;
};
