// The solver's C-style function layer: every operation takes the opaque
// handle of a solver context first. The exported class forwards to it.
#pragma once

#include "Kinradll.h"

#include <cstdint>

namespace kinra {

using RtkHandle = void*;

// A new, reset context; throws std::bad_alloc when it cannot be allocated.
RtkHandle RtkCreate();
// Destroys the context (null is ignored).
void RtkRelease(RtkHandle handle);
// Copies of the exported class share a context; the last one releases it.
void RtkShare(RtkHandle handle);
void RtkUnshare(RtkHandle handle);
void RtkReset(RtkHandle handle, int mode);

// ">>> Kinra Version: 8.5.1.2651 <<<", truncated to fit size bytes.
void RtkGetVersion(RtkHandle handle, char* buf, int size);
void RtkSendCommand(RtkHandle handle, int id, int value);
int RtkGetSetting(RtkHandle handle, int id);
// The troposphere model of the ranges of both stations: 0 none, 1 improved
// Hopfield, 2 Saastamoinen (the engine's own, from its start).
void RtkSetTroposphereModel(RtkHandle handle, int model);

// One framed raw message with the context's epoch record; returns the id
// of an accepted frame, 0 for a refused one.
int RtkAddMessage(RtkHandle handle, tag_StepModel* step, const uint8_t* msg, int len, char* log, int logSize);
// Ephemeris intake: 1 taken, -301 refused.
int RtkAddEphemeris(RtkHandle handle, const uint8_t* eph);
int RtkAddGloEphemeris(RtkHandle handle, __M723DATA* eph);

void RtkSetBaselineFreq(RtkHandle handle, int index, int f1, int f2, int f3);
void RtkSetBaselineFreqB(RtkHandle handle, int index, int f1, int f2, int f3);
void RtkGetBaselineFreq(RtkHandle handle, int index, int* out);
void RtkGetBaselineFreqB(RtkHandle handle, int index, int* out);

tag_RtkEpoch_V3* RtkGetEpochHandle(RtkHandle handle);
tag_RtkResult* RtkGetResultHandle(RtkHandle handle);
tag_StepModel* RtkGetStepHandle(RtkHandle handle);

void RtkSetApproxPosition(RtkHandle handle, double x, double y, double z);
void RtkSetKnownBase(RtkHandle handle, double x, double y, double z);
void RtkSetSatCorrection(RtkHandle handle, int index, double t, double corrMm);
int RtkGetSatCorrectionMm(RtkHandle handle, int t, int index);

void RtkToggleSatExclusion(RtkHandle handle, int index);
int RtkListExcludedSats(RtkHandle handle, uint8_t* buf, int max);
int RtkTakeEpochList(RtkHandle handle, int n, uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d);
int RtkRemoveSatEphemeris(RtkHandle handle, int index);
int RtkCopySlotIndexTable(RtkHandle handle, int32_t* buf, int n);
// A bridge base block (the body of message 1570) into the bridge's base slot.
void RtkAddBridgeBlock(RtkHandle handle, const uint8_t* data, int len);
// Slot B of the bridge as a message 1570 body at timeMs (a multiple of
// 5000): 3736 written, 0 nothing written.
int RtkBridgeQuery(RtkHandle handle, int timeMs, uint8_t* buffer, int length);
// The step entry of a rover epoch: excluded satellites leave the epoch,
// then step filter A runs on it. Returns 0.
int RtkStepFromEpoch(RtkHandle handle, tag_RtkEpoch_V3* epoch, tag_StepModel* step, char* log, int logSize);
// Engine A takes the base position of a base epoch with the two base-check
// settings (queries 12 and 9) against the satellite model's base position;
// 1 when an ordinary base moved, else 0.
int RtkCheckBasePosition(RtkHandle handle, const tag_RtkEpoch_V3* epoch, char* log, int logSize);
// One message 961 entry for the satellite's ephemeris slot.
void RtkEphemerisOp(RtkHandle handle, int satId, int sat, int flags, int p, int q, int r, int extra, int e, int f,
                    int g, int h);
// Copies min(n, the count) satellite indexes of the store's list.
int RtkCopyStoreBytes(RtkHandle handle, int n, uint8_t* buf);
int RtkGetCounterA(RtkHandle handle, int i);
int RtkGetCounterB(RtkHandle handle, int i);
int RtkGetRunValue(RtkHandle handle);
int RtkGetPoolFree(RtkHandle handle);
int RtkGetPoolCounter(RtkHandle handle);

int RtkSatSystem(int index);
void RtkSetSatSystem(int index, int code);
int RtkGetSatSystemByte(int index);

}  // namespace kinra
