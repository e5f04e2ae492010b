// The coordinate commands: conversion, the coordinate-system manager and
// the four- and seven-parameter wizards.
#pragma once

class CMainFrame;

void DefineCoordCommands(CMainFrame& frame);
