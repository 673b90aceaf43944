function out = analysis_fixture(set_to)
% ANALYSIS_FIXTURE  What the analysis tests share: their work folder, and the recording they epoch.
%   ANALYSIS_FIXTURE(STRUCT('work', FOLDER, 'screenshots', SHOTS)) sets the
%   folder the tests write their files into and the one of their
%   screenshots; F = ANALYSIS_FIXTURE() returns them as F.work and
%   F.screenshots,
%   with F.recording: 12 s of a LYX headset at 250 Hz (four electrodes),
%   "stim" each second from 1 s to 11 s, 10 samples lost at 4.1 s and a
%   reconnect gap from 7.7 s to 8.3 s (the stimulus at 8 s inside it), and
%   F.window, the epoch around each stimulus in s ([-0.2 0.5]).
  persistent fixture
  if nargin == 1
    fixture = set_to;
    return;
  end
  rate = 250;
  notes = [num2cell(1:11)', repmat({'stim'}, 11, 1)];
  rec = synthetic_recording(12, rate, 4:31, [round(4.1 * rate), 10; round(7.7 * rate), 150], notes);
  rec.gaps = struct('onset', 7.7, 'duration', 0.6, 'samples', 150, 'text', {{'BAD reconnect gap: 0.600 s'}});
  rec.drops.samples = 10;
  out = fixture;
  out.recording = rec;
  out.window = [-0.2 0.5];
end
