// The command and query ids that reach beyond the settings record: the
// engines, the satellite model, the step filters and the context itself.
#include "RtkContext.h"

#include <cmath>

namespace kinra {
namespace {

// Queries report doubles x 1000 truncated; a value no int can hold gives 0.
int ThousandthsOf(double v)
{
    const double scaled = v * 1000.0;
    // The range test comes before the cast, which is undefined for values outside int: 1.2345
    // gives 1234, while 3000000.0 scales to 3e9 and gives 0.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 2147483647.0)
        return 0;
    return static_cast<int>(scaled);
}

int TruncatedInt(double v)
{
    if (!std::isfinite(v) || std::fabs(v) >= 2147483647.0)
        return 0;
    return static_cast<int>(v);
}

void ClearSatMarks(CRtkEngine& engine, int index)
{
    // An index for which the engine finds no state is left alone.
    if (RtkSatState* state = engine.FindSatState(index)) {
        state->wlAmbValid = 0;
        state->l1AmbValid = 0;
    }
}

}  // namespace

void CRtkContext::RestartBoth()
{
    m_engineA.Restart();
    m_engineB.Restart();
}

// Dispatches by id: engine, model and filter commands are handled here, and ids without a case go
// to the settings record. A setter's id often reads back through the same id in GetSetting, but 5,
// 20 and 51 restart here and report solution types there.
void CRtkContext::SendCommand(int id, int value)
{
    // Engine A supplies the model, so the model resets below go through it even when the command
    // restarts engine B.
    CSatModel& model = *m_engineA.GetSatModel();
    switch (id) {
    case 1:
        m_stepA.SetStepModelMode(value);
        m_engineA.SetDynamics(value);
        break;
    case 2:
        // The builders are set up only when the value is 1 and differs from GetValue912(), which
        // is read before the new value is stored.
        if (value != m_settings.GetValue912() && value == 1)
            m_engineA.SetupBuilders(1);
        m_settings.SetSingleFrequency(value);
        break;
    case 5:
        // 1 restarts engine A, 2 engine B, and any other value both; the partial model reset
        // follows in all three cases.
        if (value == 1)
            m_engineA.Restart();
        else if (value == 2)
            m_engineB.Restart();
        else
            RestartBoth();
        model.PartialReset(&m_store);
        break;
    case 6:
        // The new profile is stored before the engines restart, so whatever they read from the
        // settings on the way is already the new one.
        m_settings.SetDataProfile(value);
        RestartBoth();
        m_engineA.ResetBuilders();
        m_engineB.ResetBuilders();
        model.ClearSatTable();
        break;
    case 7: model.SetFixedAge(value); break;
    case 8: m_engineA.SetKnownLengthMm(value); break;
    case 9:
        // The setter's result decides whether engine A restarts; command 15 below restarts it
        // unconditionally.
        if (m_settings.SetBaseCheckB(value))
            m_engineA.Restart();
        break;
    case 12:
        if (m_settings.SetBaseCheckA(value))
            m_engineA.Restart();
        break;
    case 15:
        m_settings.MarkBaseChecks();
        m_engineA.Restart();
        break;
    case 18: m_engineB.SetKnownLengthMm(value); break;
    case 19: m_engineB.SetSetupCode(value); break;
    case 20: m_engineB.Restart(); break;
    case 26: m_engineB.SetElevationRangeDeg(value); break;
    case 31: m_engineA.SetEwPartner(value != 0); break;
    case 37: m_engineA.SetLimitCMm(value); break;
    case 38:
        // All four sinks get the same mask, which lets query 38 answer from engine A's alone.
        m_stepA.Step().LogSink().SetMask(value);
        m_stepB.Step().LogSink().SetMask(value);
        m_engineA.LogSink().SetMask(value);
        m_engineB.LogSink().SetMask(value);
        break;
    case 44: m_engineB.SetOption44(value); break;
    case 45:
        m_headingSwitch = value;
        // The raw value is kept for query 45, while engine B becomes active for any nonzero value.
        m_engineB.SetActive(value != 0);
        break;
    case 46: m_engineA.SetOption46(value); break;
    case 47: m_engineA.SetOption47(value); break;
    case 51:
        RestartBoth();
        // False keeps the approximate position and clears only the satellite corrections and their
        // times.
        ResetApproxPosition(false);
        m_stepA.Step().RestartStepSolution();
        m_stepB.Step().RestartStepSolution();
        model.FullReset(&m_store);
        model.ClearSatTable();
        m_engineB.ClearSystemOffsets();
        break;
    case 54:
    case 55:
    // Ids 54 to 56 select thresholds 0 to 2, so command 55 sets threshold 1.
    case 56: model.SetThreshold(id - 54, value); break;
    case 58:
        // A count outside 1 to 499 is ignored and the previous one stays.
        if (value >= 1 && value <= 499)
            model.SetCount(value);
        break;
    case 68: m_engineA.SetCodeFilterOn(value != 0); break;
    // For 70 and 71 the value is a satellite index, not a setting.
    case 70: ClearSatMarks(m_engineA, value); break;
    case 71: ClearSatMarks(m_engineB, value); break;
    case 77: m_engineA.SetHeightConstraintOn(value != 0); break;
    case 78: m_engineA.SetHeightWeightTenths(value); break;
    case 81: m_startTime = value; break;
    default: m_settings.Command(id, value); break;
    }
}

int CRtkContext::GetSetting(int id) const
{
    const CSatModel& model = *m_engineA.GetSatModel();
    switch (id) {
    case 0:
    case 16: return kBuildNumber;
    case 1: return m_engineA.GetDynamics();
    case 5: return m_engineA.GetSolutionType();
    case 7: return model.GetFixedAge();
    case 8: return m_engineA.GetKnownLengthMm();
    case 13: return ThousandthsOf(model.GetIonoA());
    case 18: return m_engineB.GetKnownLengthMm();
    case 19: return m_engineB.GetSetupCode();
    case 20: return m_engineB.GetSolutionType();
    case 26: return m_engineB.GetElevationRangeDeg();
    case 31: return m_engineA.GetEwPartner();
    case 37: return m_engineA.GetLimitCMm();
    case 38: return m_engineA.LogSink().GetMask();
    case 44: return m_engineB.GetOption44();
    case 45: return m_headingSwitch;
    case 46: return m_engineA.GetOption46();
    case 47: return TruncatedInt(m_engineA.GetOption47());
    // Both solution types in one number: 4 from engine A and 1 from engine B give 104.
    case 51: return m_engineA.GetSolutionType() + 100 * m_engineB.GetSolutionType();
    case 54:
    case 55:
    case 56: return model.GetThreshold(id - 54);
    case 58: return model.GetCount();
    case 59: return ThousandthsOf(model.GetIonoB());
    case 60: return ThousandthsOf(model.GetIonoC());
    case 68: return m_engineA.GetCodeFilterOn();
    case 77: return m_engineA.GetHeightConstraintOn();
    case 78: return m_engineA.GetHeightWeightTenths();
    case 81: return m_startTime;
    default: {
        int answer = 0;
        // An id the settings do not answer returns 0, which a caller cannot tell from a setting
        // that is 0.
        return m_settings.Query(id, answer) ? answer : 0;
    }
    }
}

}  // namespace kinra
