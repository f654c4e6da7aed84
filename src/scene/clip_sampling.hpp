#pragma once
// An actor's clip requests become sampled layers (faded, looping, held or holding joints), one
// bound animation poses a rig at a clip time (its IK chains included), and the bone adjustments
// of body parts are read and applied. Nothing here throws or logs.

#include "formats/scenegraph.hpp"
#include "scene/rig.hpp"

#include <span>

namespace ts2::scene {

// Fills `layers` and `playing` (both emptied first) with the actor's layers at scene time `now`
// and the bound animations they play. `heldPose` is the pose a held-joints request freezes.
void clipsAt(const Actor& actor, double now, std::vector<LayeredClip>& layers,
             std::vector<const RigAnimation*>& playing, const JointResolver& resolver,
             const std::vector<HeldJoint>* heldPose);
// The clip time in milliseconds after `elapsed` milliseconds; 0 for no length or a time that
// is not finite.
float clipPhase(double length, double elapsed, float rate, bool loops);
// The request's weight at `now`, faded in and out.
float clipWeight(double now, const ActorClip& clip);
// One model-space transform per bone for the bound animation at clip time `timeMs` (the rest
// pose, or `base` when it has one pose per bone, where nothing drives a bone).
void poseRig(const Rig& rig, const RigAnimation* rigAnimation, float timeMs, std::vector<Transform>& bones,
             const std::vector<HeldJoint>* base);
// Each bone's parent transform composed with its local one, in bone order.
void composeRig(const Rig& rig, const std::vector<Transform>& locals, std::vector<Transform>& models);
// The "bone_adjust" entries of a model's data list.
std::vector<BoneAdjustment> boneAdjustments(std::span<const scenegraph::DataValue> values);

} // namespace ts2::scene
