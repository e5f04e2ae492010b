#include "model/ModelClasses.h"

#include "model/AntSetup.h"
#include "model/Baseline.h"
#include "model/CollectPoint.h"
#include "model/DelAntenna.h"
#include "model/MyObjectSet.h"
#include "model/Record.h"
#include "model/Residual.h"
#include "model/Satellite.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "model/VestrelConfig.h"

void RegisterModelClasses() {
    // Taking each record pulls in the file whose static registrar adds it.
    (void)CMyObjectSet::StaticRuntimeClass();
    (void)CObsFileSet::StaticRuntimeClass();
    (void)CStationSet::StaticRuntimeClass();
    (void)CVectorSet::StaticRuntimeClass();
    (void)CBaselineSet::StaticRuntimeClass();
    (void)CNoteSet::StaticRuntimeClass();
    (void)CVestrelConfig::StaticRuntimeClass();
    (void)CSatellite::StaticRuntimeClass();
    (void)CResidual::StaticRuntimeClass();
    (void)CDelAntenna::StaticRuntimeClass();
    (void)CStation::StaticRuntimeClass();
    (void)CVector::StaticRuntimeClass();
    (void)CBaseline::StaticRuntimeClass();
    (void)CRecord::StaticRuntimeClass();
    (void)CCollectPoint::StaticRuntimeClass();
    (void)CCollectLine::StaticRuntimeClass();
    (void)AntSetup::StaticRuntimeClass();
}
