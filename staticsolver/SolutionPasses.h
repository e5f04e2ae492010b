// The steps of a baseline solution that follow the arc steps: trimming of
// short arcs, phase repair by geometry, arc screening and the two ambiguity
// fixing passes. The solution driver calls them in its fixed order through
// this interface; their computations live with the screening and fixing code.
#pragma once

namespace basalt {

class SatelliteGroup;

class SolutionPasses {
public:
    virtual ~SolutionPasses() = default;
    /// Trims a group's short arcs; the number of usable arcs left.
    virtual int TrimArcs(SatelliteGroup& group) = 0;
    /// Repairs the phases of one carrier (1, 2 or 5) by the geometry.
    virtual void RepairPhaseByGeometry(int carrier) = 0;
    /// Screens the paired arcs; a result <= 0 ends the solution.
    virtual int ScreenArcs() = 0;
    /// Wide-lane fixing; also yields the value the final pass takes. A
    /// result <= 0 ends the solution.
    virtual int WideLaneFixPass(double& valueForFinal) = 0;
    /// Final fixing; a result <= 0 ends the solution.
    virtual int FinalFixPass(double value) = 0;
};

}  // namespace basalt
