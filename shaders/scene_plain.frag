#version 450
#extension GL_GOOGLE_include_directive : require
#define SCENE_PLAIN
#include "scene_main.glsl"
