function recording = vx_load(filename)
% VX_LOAD  Read a recording saved by VX_SAVE (EDF+, BDF+, BrainVision, EEGLAB or MAT-file).
%   RECORDING = VX_LOAD(FILENAME) reads the file that FILENAME's extension
%   names and returns the recording struct that VX_SAVE was given, as far
%   as the format holds it:
%     .mat       the struct exactly as saved (the variable "recording"),
%                when it has the fields and shapes of a recording
%     .edf/.bdf  data scaled to physical units, each sample within half a
%                quantisation step of the value saved; the channel map from
%                the labels, units and transducer texts (the kind from the
%                transducer text VX_SAVE writes, else from the unit: uV/mV/V
%                EEG, g accelerometer, deg/s gyroscope, none counter);
%                annotations from the annotation signal, and from the
%                events sidecar NAME.EXT.events.tsv beside the file when
%                the file says some of its events are there ("Events
%                elsewhere: N in this file's .events.tsv sidecar"; missing:
%                the warning 'vexora:file:sidecarMissing'); start_time from
%                the header (UTC, whole seconds) plus a subsecond start
%                where the file has one
%     .vhdr      BrainVision with its .vmrk and .eeg files: float32 (also
%                16- and 32-bit integers) scaled by each channel's
%                resolution; the kind from the unit (uV, with or without
%                the micro sign, mV, V: EEG; g: accelerometer; deg/s:
%                gyroscope; n/a or none: counter); annotations from
%                "Comment" markers (others as "TYPE/DESCRIPTION"),
%                start_time from the "New Segment" marker; electrodes NaN
%     .set       EEGLAB dataset (continuous; its data inside or in its .fdt
%                file): the channel map from EEG.etc.vx where VX_SAVE put
%                it, else from chanlocs; annotations from the events; a
%                'boundary' event of duration K puts back the K positions
%                EEGLAB left out there (marked as VX_SAVE kept them in
%                EEG.etc.vx.boundaries, else as lost samples), so every
%                sample and event is at its position on the grid again
%   For EDF+, BDF+, BrainVision and EEGLAB the positions the writer filled
%   are dropped again, so SAMPLE skips there: samples the stream lost
%   ("BAD lost samples: K (T ms)"), gaps ("BAD reconnect gap: ...", "BAD gap: ...") and the end of
%   the last data record ("BAD end padding"); files of earlier versions
%   ("Samples lost: ...", "End of recording") alike. These marks and the
%   marks of changed values ("BAD clipped: ...", "BAD NaN stored as 0:
%   ...") are not returned as annotations but as the fields drops, gaps and
%   clipped. Labels come back without their EDF+ type prefix ("EEG Fp1"
%   gives 'Fp1', "MISC AccX" 'AccX'). A counter stored modulo M is
%   unwrapped, taking it to count samples from the stream's start. Plain
%   EDF and BDF files without annotations are read as well; discontinuous
%   (EDF+D, BDF+D) files are not.
%
%   Texts of files other programs wrote are read in the encodings they
%   write: EDF/BDF header fields and annotation texts each as UTF-8 where
%   valid, else as Windows-1252 (Latin-1 but for 0x80-0x9F); .vhdr and
%   .vmrk files by their byte-order mark (UTF-8, UTF-16LE, UTF-16BE), else
%   by their Codepage line (UTF-8; ANSI, another or none: as EDF's texts).
%   Microvolts are 'uV' however written: uV, or µV with the micro sign
%   (U+00B5, the Latin-1 byte 0xB5) or the Greek mu (U+03BC). A text that
%   cannot be decoded (not UTF-8 in a file that says it is, UTF-8 mixed
%   with other bytes, a lone UTF-16 surrogate) keeps its readable part,
%   with the warning 'vexora:file:badText' naming the file and how many
%   texts lost bytes. VX_SAVE writes UTF-8 only.
%
%   A file left by a crash (a header record count short of the complete
%   records on disk, or a partial record at its end) is read with every
%   complete record on disk and the warning 'vexora:file:incomplete';
%   VX_REPAIR makes such a file whole for every reader, and the warning
%   offers it only where the header agrees with itself and the file's size
%   (the check VX_REPAIR makes; otherwise the warning names the field).
%
%   Arguments:
%     FILENAME  text ending in .edf, .bdf, .vhdr, .set or .mat (any letter
%               case)
%
%   Output RECORDING (struct): data (channels-by-samples double), time (s,
%   SAMPLE / RATE), sample (0-based positions), rate (Hz), channels
%   (labels, kinds, units, electrodes: NaN where the file does not say;
%   full_scale: each row's physical range in the file, NaN for the counter),
%   annotations (onset in s, sample, text), start_time (s since the Unix
%   epoch, NaN when unknown), device (name, model, serial_number,
%   firmware_version), drops (samples: positions marked lost; chunks and
%   discarded_at_stop NaN, which the file does not hold), gaps (onset s,
%   duration s, samples, text of each gap mark), clipped (onset s,
%   duration s, text of each clipping or NaN mark) and duration (s).
%
%   Errors:
%     vexora:mex:invalidArgument  FILENAME not a text or of another extension
%     vexora:file:unreadable      the file (or a file it names) is missing,
%                                 cannot be read or is not a regular file
%                                 (a FIFO, a device or a link to one)
%     vexora:file:badFormat       the content is not such a recording: the
%                                 message names the field that is wrong (a
%                                 .mat or .set recording is checked field by
%                                 field, as VX_SAVE checks its argument), a
%                                 count the file is too small to hold, or a
%                                 .vhdr's DataFile or MarkerFile that is not
%                                 in the header's own folder
%
%   Example:
%     % needs: a recording rec
%     vx_save(rec, 'session.edf');
%     back = vx_load('session.edf');
%     plot(back.time, back.data(1, :));
%     xlabel('s'); ylabel(back.channels.units{1});
%
%   See also VX_SAVE, VX_RECORD, VX_REPAIR.
  if nargin < 1
    check_misuse('vx_load', 'give a file name.');
  end
  [format, filename] = format_of('vx_load', filename, 'any');
  recording = format.load(filename);
end
