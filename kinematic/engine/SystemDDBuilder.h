// The double-difference builder of one satellite system: its satellites,
// reference satellite and the row tables of the current epoch.
#pragma once

#include <cstdint>

namespace kinra {

class CRtkEngine;

class CSystemDDBuilder {
public:
    static constexpr int kRowCounts = 10;
    static constexpr int kSatArrays = 8;
    static constexpr int kTypeArrays = 4;
    static constexpr int kValueArrays = 8;

    // Binds the builder to its engine and to caller-owned buffers: a list
    // of capacity ints, 8 x capacity satellite bytes, 4 x capacity type
    // bytes and 8 x capacity doubles. A null buffer leaves its arrays null.
    void Setup(int system, CRtkEngine* engine, int capacity, int32_t* listBuffer,
               uint8_t* satBytes, uint8_t* typeBytes, double* values);
    // Empties the satellite list and drops the reference satellite.
    void ClearSats();

    int GetSystem() const { return m_system; }
    int GetSatCount() const { return m_count; }
    int GetRefIndex() const { return m_ref; }

private:
    CRtkEngine* m_engine = nullptr;
    int32_t m_capacity = 0;
    int32_t m_rowCount[kRowCounts] = {};
    double m_factor = 1.0;
    uint8_t* m_satArray[kSatArrays] = {};
    uint8_t* m_typeArray[kTypeArrays] = {};
    double* m_valueArray[kValueArrays] = {};
    int32_t m_system = 0;
    int32_t m_count = 0;
    int32_t m_spare = 0;
    int32_t* m_sats = nullptr;
    int32_t m_ref = -1;                // -1 none, 0 to be chosen, else the index
    int32_t m_epochCounts[6] = {};
    int32_t m_l1Shortage = 0;
    int32_t m_dualShortage = 0;
    uint8_t m_tropoFlag = 0;
    uint8_t m_ionoFlag = 0;
    int32_t m_kinematicCount = 0;
    int32_t m_fixedRows[4] = {};
};

}  // namespace kinra
